/*
 * Chooses a reader by file extension and holds the steps shared by import and export. On the way
 * in, importFile hands over to a format's reader, and the MIDI one comes back here for
 * readWholeFile and sortByPosition. On the way out, prepareForExport cleans, checks and orders the
 * notes before an exporter lays them out, and writeFile stores the finished bytes. No state is
 * kept between calls.
 */
#include "Interchange.h"

#include "MidiFileImport.h"
#include "MusicXmlImport.h"

#include <algorithm>
#include <cmath>

namespace Interchange
{
    namespace
    {
        bool isMidi (const juce::File& file)
        {
            // hasFileExtension takes a list parted by semicolons. A change here also concerns
            // importPatterns and the message at the end of importFile.
            return file.hasFileExtension ("mid;midi");
        }

        bool isMusicXml (const juce::File& file)
        {
            return file.hasFileExtension ("musicxml;xml;mxl");
        }
    }

    bool canImport (const juce::File& file)
    {
        return isMidi (file) || isMusicXml (file);
    }

    ImportResult importFile (const juce::File& file)
    {
        if (isMidi (file))
            return MidiFileImport::importFile (file);

        if (isMusicXml (file))
            return MusicXmlImport::importFile (file);

        return { {}, fileNamed (file) + " is neither a MusicXML (.musicxml, .xml, .mxl) nor a MIDI (.mid, .midi) file." };
    }

    juce::String readWholeFile (const juce::File& file, juce::MemoryBlock& bytes)
    {
        if (! file.existsAsFile())
            return fileNamed (file) + " does not exist.";

        // Refuses a large file before it is opened. The size can still change afterwards, so
        // readExactly enforces the limit again.
        if (file.getSize() > maxFileBytes)
            return fileNamed (file) + " is larger than 64 MiB and is not read.";

        juce::FileInputStream in (file);

        if (in.failedToOpen())
            return fileNamed (file) + " could not be read.";

        // On failure the block's size tells the causes apart: it exceeds maxFileBytes when the
        // read ran past the limit, and is smaller when the length did not match.
        if (! readExactly (in, in.getTotalLength(), bytes))
            return fileNamed (file) + (bytes.getSize() > (size_t) maxFileBytes ? " is larger than 64 MiB and is not read."
                                                                              : " could not be read.");

        return {};
    }

    bool readExactly (juce::InputStream& in, juce::int64 size, juce::MemoryBlock& bytes)
    {
        // Sized once: growing the block as the stream is read copies it over and over.
        bytes.setSize ((size_t) juce::jlimit ((juce::int64) 0, maxFileBytes, size) + 1);
        size_t filled = 0;

        // A read may deliver less than asked, hence the loop. The block has one byte to spare,
        // which reveals a longer stream: for a size of 10, filled ends at 11 instead of 10.
        while (filled < bytes.getSize())
        {
            const auto read = in.read (static_cast<char*> (bytes.getData()) + filled, (int) (bytes.getSize() - filled));

            if (read <= 0)
                break;

            filled += (size_t) read;
        }

        // A size one over the limit would equal filled, as the block holds maxFileBytes + 1, so
        // the limit is tested too. A negative size is clamped to 0 above and matches no filled
        // count.
        const bool exact = (juce::int64) filled == size && size <= maxFileBytes;
        bytes.setSize (filled);
        return exact;
    }

    juce::String fileNamed (const juce::File& file)
    {
        return "The file " + file.getFullPathName();
    }

    juce::String collapseWhiteSpace (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());
        bool pendingSpace = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (p.isWhitespace())
            {
                // A space is owed only once something has been written, and is paid before the
                // next visible character, so both ends come out trimmed: "  a \n b " gives "a b".
                pendingSpace = result.isNotEmpty();
                continue;
            }

            if (pendingSpace)
                result << ' ';

            result << *p;
            pendingSpace = false;
        }

        return result;
    }

    juce::String writableText (const juce::String& text)
    {
        const auto isControl = [] (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); };
        const auto partsWords = [] (juce::juce_wchar c) { return (c >= '\t' && c <= '\r') || c == 0x85; };
        const auto isUnwritable = [] (juce::juce_wchar c) { return (c >= 0xd800 && c < 0xe000) || c == 0xfffe || c == 0xffff; };

        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());
        bool pendingSpace = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (isControl (c))
            {
                // The debt survives further controls, so a tab followed by a DEL still parts the
                // words.
                pendingSpace = pendingSpace || partsWords (c);
                continue;
            }

            if (isUnwritable (c))
                continue;

            // Unlike collapseWhiteSpace, this keeps ordinary spaces as they are and adds one only
            // where none stands: "A\tB" gives "A B", while "A \tB" and "A\t B" do not gain a
            // second.
            if (pendingSpace && result.isNotEmpty() && c != ' ' && ! result.endsWithChar (' '))
                result << ' ';

            result << c;
            pendingSpace = false;
        }

        return result;
    }

    void sortByPosition (std::vector<Note>& notes)
    {
        // Files mostly hold their items in order already; then a sort only moves them.
        // (A position that is not a number leaves the order to the sort.)
        const auto outOfOrder = [] (const Note& a, const Note& b) { return ! (a.ppq <= b.ppq); };

        if (std::adjacent_find (notes.begin(), notes.end(), outOfOrder) == notes.end())
            return;

        std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.ppq < b.ppq; });
    }

    juce::String prepareForExport (std::vector<Note>& notes)
    {
        // Cleaning comes before the removal, as a text made only of control characters becomes
        // empty here. The positions are checked last, so a dropped note cannot stop the export.
        for (auto& note : notes)
            note.text = writableText (note.text);

        notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const Note& n) { return n.text.isEmpty(); }),
                     notes.end());

        for (auto& note : notes)
        {
            // Must precede the comparison below, which is false for NaN. It also refuses minus
            // infinity, which would otherwise become 0.
            if (! std::isfinite (note.ppq))
                return "the note \"" + note.text + "\" has no valid position";

            if (note.ppq > maxExportPpq)
                return "the note \"" + note.text + "\" lies at quarter note " + juce::String (note.ppq)
                       + ", beyond the " + juce::String ((int) maxExportPpq) + " that an export holds";

            // Clamped before sorting, so notes at -1 and -2 both land on 0 and keep their given
            // order.
            note.ppq = std::max (0.0, note.ppq);
        }

        sortByPosition (notes);
        return {};
    }

    std::pair<int, int> writableSignature (const TransportSnapshot& transport)
    {
        const auto numerator = transport.timeSigNumerator, denominator = transport.timeSigDenominator;

        // One bad half replaces both: 5/6 becomes 4/4, not 5/4. The MIDI export stores the
        // numerator in one byte and the denominator as its exponent, 6 for 64.
        if (numerator < 1 || numerator > 255 || denominator < 1 || denominator > 64 || ! juce::isPowerOfTwo (denominator))
            return { 4, 4 };

        return { numerator, denominator };
    }

    double writableTempo (const TransportSnapshot& transport)
    {
        // The MIDI export divides by this value, so zero must not get through; 120 gives 500000
        // microseconds a quarter.
        return std::isfinite (transport.bpm) && transport.bpm > 0.0 ? transport.bpm : 120.0;
    }

    juce::Result writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // replaceWithData writes a temporary file and then swaps it in, so a failed write leaves
        // the old file in place.
        if (file.replaceWithData (bytes.getData(), bytes.getSize()))
            return juce::Result::ok();

        return juce::Result::fail (fileNamed (file) + " could not be written.");
    }
}
