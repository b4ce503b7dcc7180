// Writes the chart exports of a song given as a notes text file ("Bar N Beat M -
// text" lines, chords as "CHORD Am"), for the README's pictures and for trying a
// layout without a host:
//
//   quillane-chart-demo SONG.txt [--bpm 120] [--time 4/4] [--title T] [--key K]
//                       [--paper a4|letter] [--pdf OUT.pdf] [--chordpro OUT.cho]
#include "exchange/ChordChartPdf.h"
#include "exchange/ChordProExport.h"
#include "exchange/ExchangeFormat.h"

#include <iostream>

// Returns 2 for wrong usage, 1 when the song is missing or an export fails, and 0 otherwise, also
// when neither output was asked for.
int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Takes the word after the first match of the name. An option at the very end has no value and
    // yields the fallback, so a trailing --pdf writes nothing. The result is returned by value
    // because the fallback is often a temporary.
    const auto option = [&args] (const char* name, const juce::String& fallback)
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : fallback;
    };

    // The song has to come first; an option in its place brings up the usage text.
    if (args.isEmpty() || args[0].startsWith ("--"))
    {
        std::cerr << "usage: quillane-chart-demo SONG.txt [--bpm B] [--time N/D] [--title T] [--key K]"
                     " [--paper a4|letter] [--pdf OUT.pdf] [--chordpro OUT.cho]\n";
        return 2;
    }

    const auto song = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    if (! song.existsAsFile())
    {
        std::cerr << "no song file " << song.getFullPathName() << "\n";
        return 1;
    }

    TransportSnapshot transport;
    transport.bpm = option ("--bpm", "120").getDoubleValue();
    // For 6/8 this takes the 6 before the slash, and the next line the 8 after it.
    transport.timeSigNumerator = option ("--time", "4/4").upToFirstOccurrenceOf ("/", false, false).getIntValue();
    transport.timeSigDenominator = option ("--time", "4/4").fromFirstOccurrenceOf ("/", false, false).getIntValue();

    // Bar and beat become positions only through the meter, so the transport must be filled in
    // before this.
    const auto notes = ExchangeFormat::importNotes (song.loadFileAsString(), transport.timeSigNumerator, transport.timeSigDenominator);

    ChartDetails details;
    details.title = option ("--title", "Untitled");
    details.keyName = option ("--key", {});
    // Only the exact word letter selects that size; other values give A4.
    const auto paper = option ("--paper", "a4") == "letter" ? ChartPaper::Size::letter : ChartPaper::Size::a4;

    // Once set to 1 it stays so: a failed PDF does not stop the ChordPro export, and a later
    // success does not hide the failure.
    int status = 0;
    const auto report = [&status] (const juce::Result& result, const juce::String& path)
    {
        if (result.failed())
        {
            std::cerr << result.getErrorMessage() << "\n";
            status = 1;
        }
        else
        {
            std::cout << "wrote " << path << "\n";
        }
    };

    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (const auto pdf = option ("--pdf", {}); pdf.isNotEmpty())
        report (ChordChartPdf::exportFile (notes, transport, cwd.getChildFile (pdf), details, paper), pdf);

    if (const auto cho = option ("--chordpro", {}); cho.isNotEmpty())
        report (ChordProExport::exportFile (notes, transport, cwd.getChildFile (cho), details), cho);

    return status;
}
