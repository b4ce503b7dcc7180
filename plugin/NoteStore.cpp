/*
 * Changes to the notes or the key follow one path: edit under notesLock, leave the locked scope,
 * then call notesChangedByUser. Edits of the list also raise notesRevision, while notesGeneration
 * is only compared or handed out, which ties a caller's index to the list it was read from.
 * changeNotes wraps several such calls and holds their notices back until the outermost batch
 * ends. Readers copy the list or look at it under the same lock, and appendNotes goes through the
 * undo history.
 */
#include "QuillaneProcessor.h"

// Takes no lock itself: callers hold notesLock over both this check and the edit that follows, so
// the index cannot go stale in between.
bool QuillaneProcessor::isCurrent (int index, int expectedGeneration) const noexcept
{
    return index >= 0 && index < (int) notes.size()
        && (expectedGeneration == anyGeneration || expectedGeneration == notesGeneration);
}

void QuillaneProcessor::notesChangedByUser()
{
    // Inside changeNotes the host hears of the whole batch once, at its end.
    {
        const juce::ScopedLock lock (notesLock);

        if (batchDepth > 0)
        {
            batchChanged = true;
            return;
        }
    }

    // Hosts save projects only when they know something changed; notes are not
    // parameters, so this is the only way they learn of it.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

// notesLock is re-entrant, so the operations can take it again on this thread while other threads
// wait for the whole batch.
void QuillaneProcessor::changeNotes (const std::function<void()>& operations)
{
    bool changed;

    {
        const juce::ScopedLock lock (notesLock);
        ++batchDepth;
        operations();
        // A nested call ends with a depth above 0 and skips the exchange, leaving the flag for the
        // outermost call to read and clear.
        changed = --batchDepth == 0 && std::exchange (batchChanged, false);
    }

    if (changed)
        notesChangedByUser();
}

int QuillaneProcessor::addNote (const juce::String& text, bool chord, double ppq)
{
    int generation;

    {
        const juce::ScopedLock lock (notesLock);
        notes.push_back ({ ppq, text, chord });
        ++notesRevision;
        // Read in the same hold of the lock as the append, so a restore cannot slip in and pair
        // this note with a later list.
        generation = notesGeneration;
    }

    notesChangedByUser();
    return generation;
}

bool QuillaneProcessor::insertNote (int index, const Note& note, int expectedGeneration)
{
    {
        const juce::ScopedLock lock (notesLock);

        // The list's size is a valid index here, unlike in isCurrent: with 3 notes, index 3
        // inserts at the end.
        if (index < 0 || index > (int) notes.size()
            || (expectedGeneration != anyGeneration && expectedGeneration != notesGeneration))
            return false;

        notes.insert (notes.begin() + index, note);
        ++notesRevision;
    }

    notesChangedByUser();
    return true;
}

void QuillaneProcessor::removeNote (int index, int expectedGeneration)
{
    {
        const juce::ScopedLock lock (notesLock);

        if (! isCurrent (index, expectedGeneration))
            return;

        notes.erase (notes.begin() + index);
        ++notesRevision;
    }

    notesChangedByUser();
}

void QuillaneProcessor::setNoteText (int index, const juce::String& text, int expectedGeneration)
{
    {
        const juce::ScopedLock lock (notesLock);

        if (! isCurrent (index, expectedGeneration))
            return;

        notes[(size_t) index].text = text;
        ++notesRevision;
    }

    notesChangedByUser();
}

void QuillaneProcessor::setNotePosition (int index, double ppq, int expectedGeneration)
{
    {
        const juce::ScopedLock lock (notesLock);

        if (! isCurrent (index, expectedGeneration))
            return;

        // NaN fails this comparison, so it is stored as 0, as a negative position is.
        notes[(size_t) index].ppq = ppq > 0.0 ? ppq : 0.0;
        ++notesRevision;
    }

    notesChangedByUser();
}

int QuillaneProcessor::copyNotes (std::vector<Note>& destination) const
{
    const juce::ScopedLock lock (notesLock);
    destination = notes;
    return notesGeneration;
}

bool QuillaneProcessor::copyNotesIfChanged (std::vector<Note>& destination, int& generation, juce::uint64& revision) const
{
    const juce::ScopedLock lock (notesLock);

    // Both must match: a restore raises the generation but leaves the revision as it was.
    if (generation == notesGeneration && revision == notesRevision)
        return false;

    destination = notes;
    generation = notesGeneration;
    revision = notesRevision;
    return true;
}

void QuillaneProcessor::readLane (const std::function<void (const std::vector<Note>&)>& read) const
{
    const juce::ScopedLock lock (notesLock);
    read (notes);
}

int QuillaneProcessor::currentGeneration() const
{
    const juce::ScopedLock lock (notesLock);
    return notesGeneration;
}

std::optional<MusicalKey> QuillaneProcessor::getSongKey() const
{
    const juce::ScopedLock lock (notesLock);
    return songKey;
}

void QuillaneProcessor::setSongKey (std::optional<MusicalKey> key)
{
    {
        const juce::ScopedLock lock (notesLock);

        // Setting the key it already has gives the host no notice, so the project is not marked as
        // changed.
        if (songKey == key)
            return;

        songKey = key;
    }

    notesChangedByUser();
}

void QuillaneProcessor::appendNotes (const std::vector<Note>& notesToAdd, const juce::String& stepName, int joinStepId)
{
    history.append (notesToAdd, stepName, joinStepId);
}
