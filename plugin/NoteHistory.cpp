#include "NoteHistory.h"

#include "QuillaneProcessor.h"

/** One change of the store in terms of the processor's operations. */
struct NoteHistory::Edit
{
    enum class Kind { insert, remove, replace, setText };

    Kind kind;
    int index;
    Note before;  ///< remove, replace, setText: the note as it was
    Note after;   ///< insert, replace, setText: the note as it becomes
};

/** A user's step: its edits, applied in order and taken back in reverse. */
class NoteHistory::Step : public juce::UndoableAction
{
public:
    Step (QuillaneProcessor& p, std::vector<Edit> e, int g, bool alreadyApplied)
        : processor (p), edits (std::move (e)), generation (g), skipFirstPerform (alreadyApplied) {}

    bool perform() override
    {
        if (std::exchange (skipFirstPerform, false))
            return true;

        for (const auto& edit : edits)
            apply (edit, false);

        return true;
    }

    bool undo() override
    {
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            apply (*it, true);

        return true;
    }

    int getSizeInUnits() override { return (int) edits.size() + 1; }

private:
    void apply (const Edit& edit, bool reverse)
    {
        using Kind = Edit::Kind;
        const auto inserting = (edit.kind == Kind::insert) != reverse;

        switch (edit.kind)
        {
            case Kind::insert:
            case Kind::remove:
                if (inserting)
                    processor.insertNote (edit.index, reverse ? edit.before : edit.after, generation);
                else
                    processor.removeNote (edit.index, generation);
                break;

            case Kind::replace:
                // Through remove and insert, so that a position below 0 that an
                // import stored comes back exactly.
                processor.removeNote (edit.index, generation);
                processor.insertNote (edit.index, reverse ? edit.before : edit.after, generation);
                break;

            case Kind::setText:
                processor.setNoteText (edit.index, (reverse ? edit.before : edit.after).text, generation);
                break;
        }
    }

    QuillaneProcessor& processor;
    std::vector<Edit> edits;
    int generation;
    bool skipFirstPerform;
};

NoteHistory::NoteHistory (QuillaneProcessor& p) : processor (p) {}
NoteHistory::~NoteHistory() = default;

bool NoteHistory::isFresh (int generation)
{
    const auto current = processor.currentGeneration();

    // The steps recorded before a restore name notes that are gone.
    if (current != historyGeneration)
    {
        undoManager.clearUndoHistory();
        historyGeneration = current;
        lastJoinStepId = 0;
    }

    return generation == QuillaneProcessor::anyGeneration || generation == current;
}

bool NoteHistory::perform (std::vector<Edit> edits, const juce::String& name, bool alreadyApplied, int generation)
{
    if (edits.empty() || ! isFresh (generation))
        return false;

    lastJoinStepId = 0;
    undoManager.beginNewTransaction (name);
    return undoManager.perform (new Step (processor, std::move (edits), historyGeneration, alreadyApplied));
}

namespace
{
    std::optional<Note> noteAt (QuillaneProcessor& processor, int index, int generation)
    {
        std::vector<Note> notes;
        const auto current = processor.copyNotes (notes);

        if (index < 0 || index >= (int) notes.size()
            || (generation != QuillaneProcessor::anyGeneration && generation != current))
            return std::nullopt;

        return notes[(size_t) index];
    }
}

void NoteHistory::recordAddedNote (int index, const Note& added, int generation)
{
    perform ({ { Edit::Kind::insert, index, {}, added } }, "Add note", true, generation);
}

void NoteHistory::recordMove (int index, const Note& before, double newPpq, int generation)
{
    auto after = before;
    after.ppq = newPpq;

    if (! juce::exactlyEqual (before.ppq, newPpq))
        perform ({ { Edit::Kind::replace, index, before, after } }, "Move note", true, generation);
}

bool NoteHistory::setText (int index, const juce::String& text, int generation)
{
    return setTexts ({ { index, text } }, "Edit text", generation);
}

bool NoteHistory::setTexts (const std::vector<std::pair<int, juce::String>>& changes, const juce::String& stepName,
                            int generation)
{
    std::vector<Edit> edits;

    for (const auto& [index, text] : changes)
        if (const auto before = noteAt (processor, index, generation); before && before->text != text)
        {
            auto after = *before;
            after.text = text;
            edits.push_back ({ Edit::Kind::setText, index, *before, after });
        }

    return perform (std::move (edits), stepName, false, generation);
}

bool NoteHistory::remove (int index, int generation)
{
    if (const auto before = noteAt (processor, index, generation))
        return perform ({ { Edit::Kind::remove, index, *before, {} } }, "Delete note", false, generation);

    return false;
}

bool NoteHistory::move (int index, double newPpq, int generation)
{
    if (const auto before = noteAt (processor, index, generation))
    {
        auto after = *before;
        after.ppq = juce::jmax (0.0, newPpq);

        if (! juce::exactlyEqual (after.ppq, before->ppq))
            return perform ({ { Edit::Kind::replace, index, *before, after } }, "Move note", false, generation);
    }

    return false;
}

void NoteHistory::append (const std::vector<Note>& notes, const juce::String& stepName, int joinStepId)
{
    if (notes.empty())
        return;

    std::vector<Note> existing;
    const auto generation = processor.copyNotes (existing);

    std::vector<Edit> edits;
    edits.reserve (notes.size());

    for (size_t i = 0; i < notes.size(); ++i)
        edits.push_back ({ Edit::Kind::insert, (int) (existing.size() + i), {}, notes[i] });

    const auto join = joinStepId != 0 && joinStepId == lastJoinStepId && isFresh (generation);

    if (! join)
    {
        perform (std::move (edits), stepName, false, generation);
    }
    else
    {
        undoManager.perform (new Step (processor, std::move (edits), historyGeneration, false));
    }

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
    lastJoinStepId = 0;
    return canUndo() && undoManager.undo();
}

bool NoteHistory::redo()
{
    lastJoinStepId = 0;
    return canRedo() && undoManager.redo();
}
