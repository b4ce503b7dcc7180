/*
 * Writes a laid-out chart as lines of ChordPro text and saves them to a file. After the header
 * directives, text goes through the rows, opening and closing a section's environment as names
 * appear, while rowLine and barText turn the bars into beats. Titles, section names and chords are
 * cleaned first, so that their characters can't be read as ChordPro marks.
 */
#include "ChordProExport.h"

#include "Interchange.h"
#include "music/MusicalKey.h"

#include <cmath>

namespace ChordProExport
{
    namespace
    {
        /** Braces and line breaks would end a directive early. */
        juce::String directiveValue (const juce::String& text)
        {
            // A title "Song {live}" becomes "Song (live)".
            return Interchange::collapseWhiteSpace (text.replaceCharacters ("{}", "()"));
        }

        /** Chart apps read a key as a chord names it: "Am", "Eb". */
        juce::String keyValue (const juce::String& keyName)
        {
            // A recognised key is cut at the first space of its name, and "m" is added for minor.
            // Other text is kept as given, apart from the cleaning.
            if (const auto key = MusicalKey::fromName (keyName))
                return key->name().upToFirstOccurrenceOf (" ", false, false) + (key->minor ? "m" : "");

            return directiveValue (keyName);
        }

        /** Brackets would end a chord early. */
        juce::String chordValue (const juce::String& text)
        {
            return Interchange::collapseWhiteSpace (text.replaceCharacters ("[]", "()"));
        }

        juce::String rowLine (const ChartLayout::Row& row, int beatsPerBar)
        {
            juce::String line ("|");

            for (const auto& bar : row.bars)
                line << " " << barText (bar, beatsPerBar) << " |";

            return line;
        }
    }

    juce::String environmentFor (const juce::String& sectionName)
    {
        // "Verse 2:" and "VERSE2" both give "verse". Where the layout joined several names, as in
        // "Intro / Verse", only the first counts, so that row gets a comment.
        const auto first = sectionName.trim().upToFirstOccurrenceOf (" ", false, false)
                                      .trimCharactersAtEnd (":.0123456789").toLowerCase();

        if (first == "verse")
            return "verse";

        if (first == "chorus" || first == "refrain")
            return "chorus";

        if (first == "bridge")
            return "bridge";

        return {};
    }

    juce::String barText (const ChartLayout::Bar& bar, int beatsPerBar)
    {
        // An empty bar isn't a repeat; it falls through and becomes all dots, ". . . ." in 4/4.
        if (bar.repeat)
            return "%";

        juce::StringArray beats;

        for (int beat = 0; beat < beatsPerBar; ++beat)
        {
            juce::String slot;

            // A chord between beats goes with the beat it follows.
            for (const auto& chord : bar.chords)
                if ((int) std::floor (chord.beat) == beat || (beat == beatsPerBar - 1 && chord.beat >= beatsPerBar))
                    slot << "[" << chordValue (chord.text) << "]";

            beats.add (slot.isEmpty() ? "." : slot);
        }

        return beats.joinIntoString (" ");
    }

    juce::String text (const ChartLayout& chart, const ChartDetails& details, const TransportSnapshot& transport)
    {
        juce::StringArray lines;
        lines.add ("{title: " + directiveValue (details.title) + "}");

        if (details.keyName.isNotEmpty())
            lines.add ("{key: " + keyValue (details.keyName) + "}");

        lines.add ("{tempo: " + ChartDetails::tempoText (transport) + "}");
        lines.add ("{time: " + ChartDetails::timeText (transport) + "}");

        juce::String open;   // the environment of the section being written

        // Does nothing when no environment is open, so it can be called before each section, after
        // a commented one too, and once more at the end.
        const auto close = [&]
        {
            if (open.isNotEmpty())
                lines.add ("{end_of_" + open + "}");

            open.clear();
        };

        for (const auto& row : chart.getRows())
        {
            // A row without a name continues the section above it: a verse of ten bars in rows of
            // four spans three rows, all inside one environment.
            if (row.section.isNotEmpty())
            {
                close();
                lines.add ({});
                const auto name = directiveValue (row.section);

                // The assignment is meant: open remembers the environment for close, and stays
                // empty for a section written as a comment.
                if ((open = environmentFor (row.section)).isNotEmpty())
                    lines.add ("{start_of_" + open + ": " + name + "}");
                else
                    lines.add ("{comment: " + name + "}");
            }

            lines.add (rowLine (row, chart.getBeatsPerBar()));
        }

        // Ends the environment of the last section, which has no following section to close it.
        close();
        return lines.joinIntoString ("\n") + "\n";
    }

    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file,
                             const ChartDetails& details)
    {
        juce::String problem;
        const auto chart = details.layOut (std::move (notes), transport, problem);

        if (! chart)
            return juce::Result::fail (Interchange::fileNamed (file) + " was not written: " + problem + ".");

        const auto content = text (*chart, details, transport);
        // The byte count leaves out the string's terminating zero, so none ends up in the file.
        return Interchange::writeFile (file, juce::MemoryBlock (content.toRawUTF8(), content.getNumBytesAsUTF8()));
    }
}
