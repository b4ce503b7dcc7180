#pragma once

#include "Note.h"
#include "music/MusicalKey.h"

#include <juce_data_structures/juce_data_structures.h>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QuillaneProcessor;

/** The undo history of one plug-in instance: one step per change a user makes.

    Every step goes through the processor's note operations with the generation
    of the list it was made on, so a step that names notes a state restore has
    since replaced touches nothing; the first use after a restore clears the
    history. Message thread only. Never saved.

    A new note the editor adds live while its text is typed is not part of the
    history until it is recorded: the steps recorded meanwhile (a listening pass,
    an import) count their indices without it, and wherever it then goes, each
    step takes back and brings back exactly the notes it made. Every index passed
    in is one of the processor's list. */
class NoteHistory
{
public:
    explicit NoteHistory (QuillaneProcessor&);
    ~NoteHistory();

    //==============================================================================
    // Steps whose change the editor has already made live, as the user worked.

    /** The new note just added at index, whose text is being typed. Until it is
        recorded or dropped, the steps leave it out. */
    void beginLiveNote (int index, int generation);

    /** Removes the live note again, leaving no step; false when there is none. */
    bool dropLiveNote();

    /** A new note, with the text typed into it, now at index; the live note when
        it is that one. */
    void recordAddedNote (int index, const Note& added, int generation);

    /** A whole drag of the note at index from one position to another. */
    void recordMove (int index, const Note& before, double newPpq, int generation);

    //==============================================================================
    // Steps that make their change now; each returns false when it changed nothing.

    bool setText (int index, const juce::String& text, int generation);
    bool remove (int index, int generation);
    bool move (int index, double newPpq, int generation);

    /** Several texts at once, such as a transposition: one step. */
    bool setTexts (const std::vector<std::pair<int, juce::String>>& changes, const juce::String& stepName, int generation);

    /** Sets the song's key, or back to the found one with nothing: one step. */
    bool setKey (std::optional<MusicalKey> key);

    /** Appends notes at the end, in order, as one step. Batches passed with the
        same non-zero joinStepId and nothing else in between form a single step. */
    void append (const std::vector<Note>& notes, const juce::String& stepName, int joinStepId = 0);

    //==============================================================================
    bool canUndo();
    bool canRedo();
    bool undo();
    bool redo();

private:
    struct Edit;
    class Step;
    class KeyStep;

    bool isFresh (int generation);
    bool perform (std::vector<Edit> edits, const juce::String& name, bool alreadyApplied, int generation);

    // Between the processor's list and the history's, which leaves the live note out.
    int toListIndex (int historyIndex) const noexcept;
    std::optional<int> toHistoryIndex (int listIndex) const noexcept;
    std::optional<int> historyIndexIn (const std::vector<Note>& notes, int listIndex) const noexcept;

    /** The edit that make (historyIndex, note) builds from the note at list index,
        when the list is of generation and the note is one of the history's. */
    std::optional<Edit> editOf (int index, int generation, const std::function<std::optional<Edit> (int, const Note&)>& make);

    // The processor's note operations at history indices, keeping the live note's place.
    void insertAt (int historyIndex, const Note&, int generation);
    void removeAt (int historyIndex, int generation);
    void setTextAt (int historyIndex, const juce::String&, int generation);

    QuillaneProcessor& processor;
    juce::UndoManager undoManager { 1 << 24, 100 };
    int historyGeneration = 0;
    int lastJoinStepId = 0;
    int liveIndex = -1;   ///< where the live note is in the processor's list, or -1

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteHistory)
};
