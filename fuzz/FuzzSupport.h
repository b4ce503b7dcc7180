#pragma once

#include "plugin/QuillaneProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

/** Helpers shared by the fuzzers: a failed invariant aborts, so libFuzzer keeps
    the input that broke it. */
namespace Fuzz
{
    [[noreturn]] void fail (const char* what);

    inline void require (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    /** The notes, one a line, for the report of a broken invariant. */
    juce::String describe (const std::vector<Note>&);

    /** The framework's rule for a boolean attribute, written out on its own. */
    bool readsAsTrue (const juce::String& value);

    /** The notes a restore of this document must give, read without the plug-in's
        code: the direct children tagged exactly "Note", in order, whose position is
        a finite number. */
    std::vector<Note> expectedNotes (const juce::XmlElement& root);

    /** What the plug-in must hold after it was handed this blob: the document's
        notes, or the notes it had before when the blob does not unwrap. */
    std::vector<Note> expectedAfterRestore (const void* data, size_t size, const std::vector<Note>& before);

    std::vector<Note> notesOf (const QuillaneProcessor&);
    juce::MemoryBlock saveOf (QuillaneProcessor&);

    /** Restores data into the processor and checks every promise of a restore:
        the expected notes, and that saving them gives a blob that restores to the
        same notes and saves to the same bytes. */
    void restoreAndCheck (QuillaneProcessor&, const void* data, size_t size);

    /** Arbitrary text, as code points: control characters, markup, astral planes. */
    juce::String consumeText (FuzzedDataProvider&, size_t maxLength);

    /** A double that is often one of the values that break arithmetic. */
    double consumeNastyDouble (FuzzedDataProvider&);
}
