#pragma once

#include "Note.h"
#include "music/MusicalKey.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <vector>

/** The XML form of the saved state: a "QuillaneState" root with one "Note" child per
    note, and a "key" attribute on the root only when the user has set the song's key
    (readers that know no key skip the attribute and keep every note). */
namespace SavedState
{
    /** Builds the state document for these notes, in list order: the form that
        writeBlob writes directly. */
    std::unique_ptr<juce::XmlElement> notesToXml (const std::vector<Note>& notes,
                                                  std::optional<MusicalKey> key = std::nullopt);

    /** Writes the state blob of these notes: the same bytes as the framework's
        copyXmlToBinary of notesToXml, made without building the document, whose
        generic writer dominates the time of a save with many notes. */
    void writeBlob (const std::vector<Note>& notes, juce::MemoryBlock& destData,
                    std::optional<MusicalKey> key = std::nullopt);

    /** Reads the direct "Note" children of any root element, in document order.
        A note whose position is not a finite number is skipped: it could never be
        shown, moved or exported. */
    std::vector<Note> notesFromXml (const juce::XmlElement& root);

    /** The key the root's "key" attribute names; nothing without one or for a name
        that is not a key. */
    std::optional<MusicalKey> keyFromXml (const juce::XmlElement& root);

    /** True when the bytes, up to the first zero byte or the end, are well-formed
        UTF-8. The framework steps over a malformed sequence by its lead byte alone
        and can run past the end of the text, so such text must not reach it. */
    bool isWellFormedUtf8 (const char* text, size_t numBytes);
}
