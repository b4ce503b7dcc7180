#pragma once

#include "Note.h"
#include "music/MusicalKey.h"

#include <optional>
#include <vector>

/** Reads a state text in exactly the form SavedState::writeBlob writes, without
    building a document: what the framework's parser followed by
    SavedState::notesFromXml and keyFromXml gives for it, at a fraction of the time
    and memory of 10,000 elements. Any other text, even one meaning the same, is
    left to the framework's parser. The text must have passed the same guards first. */
class WrittenStateReader
{
public:
    struct Contents
    {
        std::vector<Note> notes;
        std::optional<MusicalKey> key;
    };

    /** The contents of a text of the writer's form (up to its first zero byte or
        numBytes); nothing for any other text. */
    static std::optional<Contents> read (const char* text, size_t numBytes);
};
