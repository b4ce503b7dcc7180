/*
 * Turns changes to the notes and the song key into undoable steps. A change is described as a list
 * of edits and wrapped in an action, which JUCE's undo manager performs, takes back and repeats
 * through the processor that holds the notes. One live note may be in the processor's list before
 * the history knows of it, so edits store indices that leave it out and convert them back when
 * they are applied. Steps belong to one generation of the list: isFresh has to run before the
 * recorded state is used, because it drops that state once the processor has moved to another
 * generation.
 */
#include "NoteHistory.h"

#include "QuillaneProcessor.h"

/** One change of the store in terms of the processor's operations. */
struct NoteHistory::Edit
{
    enum class Kind { insert, remove, replace, setText };

    Kind kind;
    // Counted without the live note, so the step stays valid when that note is recorded or dropped
    // later.
    int index;
    Note before;  ///< remove, replace, setText: the note as it was
    Note after;   ///< insert, replace, setText: the note as it becomes
};

/** A user's step: its edits, applied in order and taken back in reverse. */
class NoteHistory::Step : public juce::UndoableAction
{
public:
    Step (NoteHistory& h, std::vector<Edit> e, int g, bool alreadyApplied)
        : history (h), edits (std::move (e)), generation (g), skipFirstPerform (alreadyApplied) {}

    bool perform() override
    {
        // A change the user already sees in the store is only recorded the first time. The flag is
        // cleared here, so a later redo does apply the edits.
        if (std::exchange (skipFirstPerform, false))
            return true;

        history.processor.changeNotes ([this]
        {
            for (const auto& edit : edits)
                apply (edit, false);
        });

        return true;
    }

    bool undo() override
    {
        history.processor.changeNotes ([this]
        {
            // Each index is valid only in the list its predecessors left, so the last edit has to
            // be taken back first.
            for (auto it = edits.rbegin(); it != edits.rend(); ++it)
                apply (*it, true);
        });

        // True whatever the processor's calls did, since a false here would make the undo manager
        // clear its whole history.
        return true;
    }

    int getSizeInUnits() override { return (int) edits.size() + 1; }

private:
    void apply (const Edit& edit, bool reverse)
    {
        using Kind = Edit::Kind;
        // Undoing flips the direction: a remove taken back inserts `before`, and an insert taken
        // back removes the note at its index.
        const auto inserting = (edit.kind == Kind::insert) != reverse;

        switch (edit.kind)
        {
            case Kind::insert:
            case Kind::remove:
                if (inserting)
                    history.insertAt (edit.index, reverse ? edit.before : edit.after, generation);
                else
                    history.removeAt (edit.index, generation);
                break;

            case Kind::replace:
                // Through remove and insert, so that a position below 0 that an
                // import stored comes back exactly.
                history.removeAt (edit.index, generation);
                history.insertAt (edit.index, reverse ? edit.before : edit.after, generation);
                break;

            case Kind::setText:
                history.setTextAt (edit.index, (reverse ? edit.before : edit.after).text, generation);
                break;
        }
    }

    NoteHistory& history;
    std::vector<Edit> edits;
    int generation;
    bool skipFirstPerform;
};

/** A change of the song's key, which lives beside the notes. */
class NoteHistory::KeyStep : public juce::UndoableAction
{
public:
    KeyStep (QuillaneProcessor& p, std::optional<MusicalKey> b, std::optional<MusicalKey> a)
        : processor (p), before (b), after (a) {}

    bool perform() override { processor.setSongKey (after); return true; }
    bool undo() override    { processor.setSongKey (before); return true; }
    int getSizeInUnits() override { return 1; }

private:
    QuillaneProcessor& processor;
    std::optional<MusicalKey> before, after;
};

NoteHistory::NoteHistory (QuillaneProcessor& p) : processor (p) {}
NoteHistory::~NoteHistory() = default;

// More than a test: when the processor's generation has changed, it empties the undo history and
// forgets the live note and the joinable step. Some callers use it for that effect alone and
// ignore the result.
bool NoteHistory::isFresh (int generation)
{
    const auto current = processor.currentGeneration();

    // The steps recorded before a restore name notes that are gone.
    if (current != historyGeneration)
    {
        undoManager.clearUndoHistory();
        historyGeneration = current;
        lastJoinStepId = 0;
        liveIndex = -1;
    }

    return generation == QuillaneProcessor::anyGeneration || generation == current;
}

// Starts a new transaction for the edits, so they undo as one step. Returns false without touching
// the history's steps when there is nothing to do or, apart from the clearing isFresh may do, when
// the generation is stale.
bool NoteHistory::perform (std::vector<Edit> edits, const juce::String& name, bool alreadyApplied, int generation)
{
    if (edits.empty() || ! isFresh (generation))
        return false;

    lastJoinStepId = 0;
    undoManager.beginNewTransaction (name);
    // The step keeps the concrete historyGeneration, not the caller's value, which may be
    // anyGeneration: removeAt compares it with the current one before it shifts the live index.
    // The undo manager owns the new action.
    return undoManager.perform (new Step (*this, std::move (edits), historyGeneration, alreadyApplied));
}

//==============================================================================
// The live note sits between the history's notes historyIndex - 1 and historyIndex
// when liveIndex is historyIndex; a note put at that index goes after it, as an
// appended one does.

int NoteHistory::toListIndex (int historyIndex) const noexcept
{
    // With the live note at 2, history indices 0 and 1 stay as they are and 2 becomes 3.
    return liveIndex >= 0 && historyIndex >= liveIndex ? historyIndex + 1 : historyIndex;
}

// The inverse of toListIndex: with the live note at 2, list index 3 gives 2, and 2 itself gives
// nothing because the history has no such note.
std::optional<int> NoteHistory::toHistoryIndex (int listIndex) const noexcept
{
    if (liveIndex < 0 || listIndex < liveIndex)
        return listIndex;

    if (listIndex == liveIndex)
        return std::nullopt;

    return listIndex - 1;
}

std::optional<int> NoteHistory::historyIndexIn (const std::vector<Note>& notes, int listIndex) const noexcept
{
    if (listIndex < 0 || listIndex >= (int) notes.size())
        return std::nullopt;

    return toHistoryIndex (listIndex);
}

std::optional<NoteHistory::Edit> NoteHistory::editOf (int index, int generation,
                                                      const std::function<std::optional<Edit> (int, const Note&)>& make)
{
    if (! isFresh (generation))
        return std::nullopt;

    // Read in place: a step names one note or a few of a list that may be long.
    return processor.readNotes ([&] (const std::vector<Note>& notes, int current) -> std::optional<Edit>
    {
        // Checked again inside the read, as the list could have been replaced since isFresh
        // looked; the index would then name a different note.
        if (generation != QuillaneProcessor::anyGeneration && generation != current)
            return std::nullopt;

        if (const auto at = historyIndexIn (notes, index))
            return make (*at, notes[(size_t) index]);

        return std::nullopt;
    });
}

void NoteHistory::insertAt (int historyIndex, const Note& note, int generation)
{
    const auto listIndex = toListIndex (historyIndex);

    // The live note moves up only if the insert succeeded and landed below it.
    if (processor.insertNote (listIndex, note, generation) && liveIndex >= 0 && listIndex <= liveIndex)
        ++liveIndex;
}

void NoteHistory::removeAt (int historyIndex, int generation)
{
    // Converted before liveIndex changes. With the live note at 3, history index 2 is list index
    // 2; after the decrement it would convert to 3, a different note.
    const auto listIndex = toListIndex (historyIndex);

    // A note below the live one is surely there, and the live one moves down with it.
    if (liveIndex >= 0 && listIndex < liveIndex && generation == processor.currentGeneration())
        --liveIndex;

    processor.removeNote (listIndex, generation);
}

void NoteHistory::setTextAt (int historyIndex, const juce::String& text, int generation)
{
    processor.setNoteText (toListIndex (historyIndex), text, generation);
}

//==============================================================================
void NoteHistory::beginLiveNote (int index, int generation)
{
    if (isFresh (generation))
        liveIndex = index;
}

bool NoteHistory::dropLiveNote()
{
    // After a restore this resets liveIndex, so no note of the new list is removed in place of the
    // old live one.
    isFresh (QuillaneProcessor::anyGeneration);

    if (liveIndex < 0)
        return false;

    // Removed directly, without a step, so undo cannot bring back a note that was never recorded.
    processor.removeNote (std::exchange (liveIndex, -1), historyGeneration);
    return true;
}

void NoteHistory::recordAddedNote (int index, const Note& added, int generation)
{
    if (! isFresh (generation))
        return;

    // Once recorded, the live note is one of the history's notes, where it now is.
    if (index == liveIndex)
        liveIndex = -1;

    // The live note has to be released above first, or its index would convert to nothing and the
    // addition would go unrecorded.
    if (const auto at = toHistoryIndex (index))
        perform ({ { Edit::Kind::insert, *at, {}, added } }, "Add note", true, generation);
}

void NoteHistory::recordMove (int index, const Note& before, double newPpq, int generation)
{
    auto after = before;
    after.ppq = newPpq;

    if (juce::exactlyEqual (before.ppq, newPpq) || ! isFresh (generation))
        return;

    // The store already holds the new position, hence the step is recorded as applied. A move of
    // the live note converts to nothing and leaves no step; the later insert carries the note as
    // it then stands.
    if (const auto at = toHistoryIndex (index))
        perform ({ { Edit::Kind::replace, *at, before, after } }, "Move note", true, generation);
}

bool NoteHistory::setText (int index, const juce::String& text, int generation)
{
    return setTexts ({ { index, text } }, "Edit text", generation);
}

// Makes one step of all the changes. Text edits shift no indices, so every index can be read
// against the same list. Indices out of range, the live note and texts that would stay the same
// are skipped; if nothing remains, perform gets an empty list and the result is false.
bool NoteHistory::setTexts (const std::vector<std::pair<int, juce::String>>& changes, const juce::String& stepName,
                            int generation)
{
    if (! isFresh (generation))
        return false;

    auto edits = processor.readNotes ([&] (const std::vector<Note>& notes, int current)
    {
        std::vector<Edit> made;

        if (generation != QuillaneProcessor::anyGeneration && generation != current)
            return made;

        made.reserve (changes.size());

        for (const auto& [index, text] : changes)
            if (const auto at = historyIndexIn (notes, index); at && notes[(size_t) index].text != text)
            {
                const auto& before = notes[(size_t) index];
                made.push_back ({ Edit::Kind::setText, *at, before, { before.ppq, text, before.chord } });
            }

        return made;
    });

    return perform (std::move (edits), stepName, false, generation);
}

bool NoteHistory::remove (int index, int generation)
{
    const auto edit = editOf (index, generation, [] (int at, const Note& before) -> std::optional<Edit>
    {
        // The edit carries a full copy of the note, which is what undo puts back.
        return Edit { Edit::Kind::remove, at, before, {} };
    });

    return edit && perform ({ *edit }, "Delete note", false, generation);
}

bool NoteHistory::move (int index, double newPpq, int generation)
{
    const auto edit = editOf (index, generation, [newPpq] (int at, const Note& before) -> std::optional<Edit>
    {
        auto after = before;
        // Clamped before the comparison, so dragging a note at 0 to -3 gives 0 again and records
        // nothing.
        after.ppq = juce::jmax (0.0, newPpq);

        if (juce::exactlyEqual (after.ppq, before.ppq))
            return std::nullopt;

        return Edit { Edit::Kind::replace, at, before, after };
    });

    return edit && perform ({ *edit }, "Move note", false, generation);
}

bool NoteHistory::setKey (std::optional<MusicalKey> key)
{
    // Clears a stale history before the key step joins it; otherwise the next isFresh would throw
    // this step away with the old ones.
    isFresh (QuillaneProcessor::anyGeneration);
    const auto before = processor.getSongKey();

    if (before == key)
        return false;

    // An append with the earlier id would otherwise add its notes to the key's transaction.
    lastJoinStepId = 0;
    undoManager.beginNewTransaction ("Set key");
    return undoManager.perform (new KeyStep (processor, before, key));
}

// Adds notes at the end of the list. Consecutive calls with the same nonzero joinStepId share one
// undo step; 0 never joins.
void NoteHistory::append (const std::vector<Note>& notes, const juce::String& stepName, int joinStepId)
{
    if (notes.empty())
        return;

    // Generation and count come from one read, so the count is sure to belong to that generation.
    const auto [generation, count] = processor.readNotes ([] (const std::vector<Note>& existing, int current)
                                                          { return std::make_pair (current, (int) existing.size()); });
    isFresh (generation);

    // After the live note, but counted without it: its own step may come later.
    const auto first = count - (liveIndex >= 0 ? 1 : 0);

    std::vector<Edit> edits;
    edits.reserve (notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
        edits.push_back ({ Edit::Kind::insert, first + (int) i, {}, notes[i] });

    if (joinStepId == 0 || joinStepId != lastJoinStepId)
        perform (std::move (edits), stepName, false, generation);
    else
        undoManager.perform (new Step (*this, std::move (edits), historyGeneration, false));

    // Set last, because perform resets it to 0.
    lastJoinStepId = joinStepId;
}

bool NoteHistory::canUndo()
{
    isFresh (QuillaneProcessor::anyGeneration);
    return undoManager.canUndo();
}

bool NoteHistory::canRedo()
{
    isFresh (QuillaneProcessor::anyGeneration);
    return undoManager.canRedo();
}

bool NoteHistory::undo()
{
    // A batch that arrives after an undo starts a step of its own instead of joining the earlier
    // one.
    lastJoinStepId = 0;
    bool done = false;

    // A pass's step holds one action per batch; the host hears of the step once.
    processor.changeNotes ([&] { done = canUndo() && undoManager.undo(); });
    return done;
}

bool NoteHistory::redo()
{
    lastJoinStepId = 0;
    bool done = false;
    processor.changeNotes ([&] { done = canRedo() && undoManager.redo(); });
    return done;
}
