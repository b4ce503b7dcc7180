#include "ImportChecks.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace Fuzz
{
    juce::String collapsed (const juce::String& text)
    {
        juce::StringArray words;
        juce::String word;

        for (auto c : text)
        {
            if (juce::CharacterFunctions::isWhitespace (c))
            {
                if (word.isNotEmpty())
                    words.add (word);

                word.clear();
            }
            else
            {
                word += juce::String::charToString (c);
            }
        }

        if (word.isNotEmpty())
            words.add (word);

        return words.joinIntoString (" ");
    }

    void checkImport (const ImportResult& result, const juce::String& fileLabel)
    {
        if (result.failed())
        {
            Fuzz::require (result.notes.empty(), "a failed import handed back items");
            Fuzz::require (result.error.startsWith (fileLabel + " "), "an import's error does not start with the file");
            return;
        }

        for (size_t i = 0; i < result.notes.size(); ++i)
        {
            const auto& note = result.notes[i];

            if (! std::isfinite (note.ppq) || note.ppq < 0.0 || note.text.isEmpty() || note.text != collapsed (note.text))
            {
                std::fprintf (stderr, "%s", describe ({ note }).toRawUTF8());
                Fuzz::fail ("an imported item off any finite position from 0, or without a text of one line");
            }

            Fuzz::require (i == 0 || result.notes[i - 1].ppq <= note.ppq, "imported items out of position order");
        }
    }

    juce::File writeScratchFile (const juce::String& extension, const juce::MemoryBlock& bytes)
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("quillane-fuzz-" + juce::String ((int) getpid()) + "-song" + extension);

        // The framework deletes a file that it is to fill with nothing.
        Fuzz::require (bytes.isEmpty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()),
                       "the scratch file could not be written");
        return file;
    }

    ScratchImport importScratchFile (const juce::MemoryBlock& bytes, const juce::String& extension)
    {
        const auto file = writeScratchFile (extension, bytes);
        ScratchImport imported { Interchange::importFile (file), Interchange::fileNamed (file), Interchange::canImport (file) };
        checkImport (imported.result, imported.fileName);
        file.deleteFile();
        return imported;
    }

    void requireSame (const std::vector<Note>& actual, const std::vector<Note>& expected, const char* what)
    {
        if (actual == expected)
            return;

        std::fprintf (stderr, "got:\n%s\nexpected:\n%s\n", describe (actual).toRawUTF8(), describe (expected).toRawUTF8());
        Fuzz::fail (what);
    }

    void requireSame (const ImportResult& actual, const ImportResult& expected, const char* what)
    {
        if (actual.error != expected.error)
        {
            std::fprintf (stderr, "got error: %s\nexpected error: %s\n", actual.error.toRawUTF8(), expected.error.toRawUTF8());
            Fuzz::fail (what);
        }

        requireSame (actual.notes, expected.notes, what);
    }
}
