#include "QuillaneProcessor.h"

bool QuillaneProcessor::isCurrent (int index, int expectedGeneration) const noexcept
{
    return index >= 0 && index < (int) notes.size()
        && (expectedGeneration == anyGeneration || expectedGeneration == notesGeneration);
}

int QuillaneProcessor::addNote (const juce::String& text, bool chord, double ppq)
{
    const juce::ScopedLock lock (notesLock);
    notes.push_back ({ ppq, text, chord });
    return notesGeneration;
}

void QuillaneProcessor::removeNote (int index, int expectedGeneration)
{
    const juce::ScopedLock lock (notesLock);

    if (isCurrent (index, expectedGeneration))
        notes.erase (notes.begin() + index);
}

void QuillaneProcessor::setNoteText (int index, const juce::String& text, int expectedGeneration)
{
    const juce::ScopedLock lock (notesLock);

    if (isCurrent (index, expectedGeneration))
        notes[(size_t) index].text = text;
}

void QuillaneProcessor::setNotePosition (int index, double ppq, int expectedGeneration)
{
    const juce::ScopedLock lock (notesLock);

    if (isCurrent (index, expectedGeneration))
        notes[(size_t) index].ppq = ppq > 0.0 ? ppq : 0.0;
}

int QuillaneProcessor::copyNotes (std::vector<Note>& destination) const
{
    const juce::ScopedLock lock (notesLock);
    destination = notes;
    return notesGeneration;
}
