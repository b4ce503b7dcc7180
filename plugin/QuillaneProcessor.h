#pragma once

#include "analysis/ChordListener.h"
#include "Note.h"
#include "NoteHistory.h"
#include "TransportSnapshot.h"
#include "music/MusicalKey.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

/** The plug-in instance: passes audio through untouched, records the host
    transport at every block and owns the one authoritative list of notes. */
class QuillaneProcessor : public juce::AudioProcessor
{
public:
    QuillaneProcessor();
    ~QuillaneProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Passed as expectedGeneration to act on whatever list is current. */
    static constexpr int anyGeneration = -1;

    /** Appends a note; the position is stored unchanged. Returns the generation of
        the list it was appended to, so a caller can tell whether its next copy
        still holds the note at the end. */
    int addNote (const juce::String& text, bool chord, double ppq);

    /** Puts a note at index (0 to the list's size), moving later notes up; false
        when the index is out of range or the list is not of expectedGeneration.
        The position is stored unchanged. Used by undo and redo. */
    bool insertNote (int index, const Note& note, int expectedGeneration = anyGeneration);

    /** Erases the note at index; later notes move down by one. Out of range, or a
        list replaced by a restore since expectedGeneration was read: nothing. */
    void removeNote (int index, int expectedGeneration = anyGeneration);

    /** Replaces the text of the note at index (same index rules as removeNote). */
    void setNoteText (int index, const juce::String& text, int expectedGeneration = anyGeneration);

    /** Moves the note at index, never below 0 (same index rules as removeNote). */
    void setNotePosition (int index, double ppq, int expectedGeneration = anyGeneration);

    /** Copies the whole note list under notesLock and returns its generation. */
    int copyNotes (std::vector<Note>& destination) const;

    /** Copies the note list as copyNotes does unless it is still the list of generation
        and revision, which name the caller's last copy; both are brought up to date.
        An editor refreshes 30 times a second, and a long list seldom changes. Returns
        whether it copied. */
    bool copyNotesIfChanged (std::vector<Note>& destination, int& generation, juce::uint64& revision) const;

    /** Calls read (notes, generation) under notesLock and returns what it returns:
        for a caller that needs a few notes of a long list, not a copy of it. */
    template <typename Read>
    auto readNotes (Read&& read) const
    {
        const juce::ScopedLock lock (notesLock);
        return read (std::as_const (notes), notesGeneration);
    }

    /** Calls read with the note list under notesLock: how the chord listener
        reads the lane, for every beat it hands over, without copying it. */
    void readLane (const std::function<void (const std::vector<Note>&)>& read) const;

    /** Runs several of the operations above as one change: under one hold of
        notesLock, so that a save sees all of it or none, and with one notice to
        the host at the end, however many notes it touched. Message thread. */
    void changeNotes (const std::function<void()>& operations);

    /** The generation of the current list. */
    int currentGeneration() const;

    /** The song's key as the user set it, or nothing when the found key is used.
        Saved with the notes (only when set) and restored with them; the editor sets
        it through the history, as one step. */
    std::optional<MusicalKey> getSongKey() const;
    void setSongKey (std::optional<MusicalKey> key);

    /** Appends notes as one undo step (an import, a listening pass): batches with
        the same non-zero joinStepId and nothing else in between join one step.
        Message thread only. */
    void appendNotes (const std::vector<Note>& notesToAdd, const juce::String& stepName, int joinStepId = 0);

    /** Copies the transport snapshot under transportLock. */
    TransportSnapshot copyTransport() const;

    /** Message thread: starts or stops listening for chords. While listening and
        playing, the chords recognised in the audio are added to the lane, one undo
        step per play pass. Not saved; it goes on while the editor is closed. */
    void setListening (bool shouldListen);
    bool isListening() const noexcept;

    //==============================================================================
    /** Guards transport. Never held together with notesLock. */
    juce::CriticalSection transportLock;
    TransportSnapshot transport;

    /** Guards notes, notesGeneration and songKey. */
    juce::CriticalSection notesLock;
    std::vector<Note> notes;
    std::optional<MusicalKey> songKey;

    /** Counts the state restores that replaced the list, so that an editor action
        that began on the old list can tell its indices no longer name the same notes. */
    int notesGeneration = 0;

    /** Counts the changes made to the list in place; guarded by notesLock. */
    juce::uint64 notesRevision = 0;

    /** The undo history of the notes; message thread only, never saved. */
    NoteHistory history { *this };

    /** Recognises the chords in the audio that passes through, while listening.
        After the notes and their history, so it is destroyed before them. */
    ChordListener chordListener;

private:
    bool isCurrent (int index, int expectedGeneration) const noexcept;

    // Guarded by notesLock: changeNotes calls under way, and whether they changed anything.
    int batchDepth = 0;
    bool batchChanged = false;

    /** Tells the host that the state changed, so it marks the project unsaved. */
    void notesChangedByUser();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaneProcessor)
};
