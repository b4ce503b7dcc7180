#pragma once

#include "editor/LabelCache.h"
#include "editor/HostKeyboardKeeper.h"
#include "editor/LanePicture.h"
#include "editor/ShownChords.h"
#include "editor/LaneTiles.h"
#include "exchange/ChartDetails.h"
#include "plugin/QuillaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <vector>

/** The plug-in's window: a bar-and-beat ruler over one lane of notes or chords
    that follows the host's playhead, with a toolbar along the bottom.

    The editor works on its own copies of the processor's notes and transport,
    refreshed 30 times a second, and changes notes only through the processor's
    operations. Its pieces live in separate files: the shell and refresh
    (EditorShell.cpp), painting (LanePainter.cpp, with LanePicture), in-place
    text editing (NoteTextEditing.cpp), keeping the keyboard where the typing goes
    (KeyboardKeeping.cpp, with HostKeyboardKeeper and HostWindowFocus), the mouse
    (PointerEditing.cpp), the toolbar (Toolbar.cpp), the "More..." menu and keys
    (MoreMenu, LaneKeys, LaneCommands.cpp), dropped files (FileDrop.cpp) and the
    text export and import (exchange/TextExchange.cpp). */
class QuillaneEditor : public juce::AudioProcessorEditor,
                       public juce::FileDragAndDropTarget,
                       private juce::Timer
{
public:
    explicit QuillaneEditor (QuillaneProcessor&);
    ~QuillaneEditor() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void focusGained (FocusChangeType) override;
    bool keyPressed (const juce::KeyPress&) override;

    //==============================================================================
    // Files dropped on the editor are imported by their extension (FileDrop.cpp).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The 30 Hz refresh: copies transport and notes, follows the playhead, repaints. */
    void timerCallback() override;

    //==============================================================================
    /** x in the editor of a position, and its inverse. */
    double ppqToX (double ppq) const;
    double xToPpq (double x) const;

    /** Height of the chord label font for the current window height. */
    float chordFontHeight() const;

    /** The rectangle of a note's label on the lane, laid out for the current mode. */
    juce::Rectangle<float> noteLabelBounds (const Note& note) const;

    //==============================================================================
    /** Adds a note of the current kind at ppq, brings it into view and opens its text editor. */
    void addNoteAt (double ppq);

    /** Opens the in-place text editor over the note at index of notesView. */
    void beginEditingNote (int index, bool isNew);

    /** Closes the text editor: stores its trimmed text, or discards, or removes the note. */
    void finishEditing (bool discard);

    /** Keeps the open text editor over its note's label. */
    void placeNoteTextEditor();

    //==============================================================================
    // Keeping the keyboard where the typing is meant to go (KeyboardKeeping.cpp).

    /** On the editor's tick and focus: gives the keyboard back to an open text editor
        when the framework has handed it to another of the editor's components without
        telling the text editor (as it does when a host window's focus event arrives
        late); commits an edit whose text editor has lost the keyboard to another
        window unawares; and takes the keyboard back from a host's window that took it
        just after a click (see HostKeyboardKeeper). */
    void keepKeyboard();
    void keepKeyboardOnLane();

    /** The text editor's focus loss: commits, unless the keyboard is back, or comes
        back within windowFocusReturnMilliseconds, or the host's window took it just
        after the user's last action here (then it is taken back). */
    void textEditorLostFocus();
    void textEditorLossLasted (juce::uint32 lostAtMilliseconds);
    static constexpr int windowFocusReturnMilliseconds = 300;

    /** Hands the keyboard to the open text editor, keeping its caret and selection. */
    void giveKeyboardToTextEditor();

    /** Once the open text editor has the keyboard, a return of the focus no longer
        selects its whole text. */
    void keepCaretWhenFocusReturns();

    /** Whether the host's window that holds this one has the native keyboard, which
        it took at takenAt, soon enough after the user's last action here to be taken
        back. With the pointer away from the editor's window the user clicked
        elsewhere, and nothing is taken back until the next action here. */
    bool hostTookKeyboardEarly (juce::uint32 takenAtMilliseconds);
    /** Takes the keyboard back for the open text editor, or else for the lane; never
        from another application. */
    void takeKeyboardBackFromHost();

    /** Whether the editor's native window holds the keyboard (true without one). */
    bool windowHasKeyboard() const;

    /** Index in notesView of the note of the current kind whose label is under p, or -1. */
    int hitTestNote (juce::Point<float> p) const;

    /** What the note menu does with its result (1 "Edit text", 2 "Delete", 0 dismissed)
        for the note at index, as the list of that generation named it. */
    void handleNoteMenuResult (int result, int index, int generation);

    //==============================================================================
    // The "More..." menu and the keys of the lane (LaneCommands.cpp).

    void showMoreMenu();
    void handleMoreMenuResult (int result);

    /** One step back or forward in the processor's history. */
    void undo();
    void redo();

    /** Moves every chord the chord model reads by semitones, as one step. */
    void transposeChords (int semitones);

    /** The selected note, an index of notesView of the kind on show, or -1. */
    void selectNote (int index);
    void clearSelection();

    /** Keeps the selection on its note after the note at index was removed: none
        when it was that note. */
    void noteRemovedAt (int index);

    /** Sets the song's key, or with nothing goes back to the found one: one step of the history. */
    void setSongKey (std::optional<MusicalKey> key);

    /** Shows the chords as numbers or as capo shapes, or as stored; nothing stored changes. */
    void setChordView (ChordDisplay::View view);

    /** The chords as the view shows them and the song's key (the set one, else the one
        found): what the lane, the play-along view and the chart exports show. */
    ChordDisplay chordDisplay() const;

    /** The text the lane shows for a note of notesView. */
    juce::String shownTextOf (const Note& note) const;

    /** notesView as the lane shows it, brought up to date with the notes, the key and the view. */
    const std::vector<Note>& shownNotes() const;

    /** Shows the play-along view or the labels. The hidden labels are not edited:
        turning it on commits an open edit and clears the selection. */
    void setPlayAlongView (bool shouldShow);

    /** Moves the selected note by a number of grid beats, never below 0. */
    void moveSelectedNote (int beats);
    void deleteSelectedNote();

    /** Selects the next (+1) or previous (-1) note of the kind on show, by position. */
    void stepSelection (int direction);

    /** Scrolls a position into the middle of the view unless it is already in view. */
    void bringIntoView (double ppq);

    //==============================================================================
    /** The dialogs and the work of the MusicXML and MIDI files (FileDrop.cpp). */
    void importInterchangeFromFile();
    void exportMidiToFile();
    void exportMusicXmlToFile();

    /** The chart exports: the PDF asks for the paper first, then both take the save
        dialog of the files above. */
    void exportChartPdfToFile();
    void exportChordProToFile();

    /** What the charts show besides the bars: the title and, from the view, the key and the chords' text. */
    ChartDetails chartDetails() const;

    /** Imports one file by its extension: text, MusicXML or MIDI. False, with the
        message shown, when it is none of these or cannot be read. */
    bool importFileByExtension (const juce::File& file);

    /** Appends imported notes as one undo step and shows them. */
    void appendImportedNotes (const std::vector<Note>& notes, const juce::String& stepName);

    /** The same for the notes read from source; when there are none, says so on the lane. */
    void appendImportedNotes (const std::vector<Note>& notes, const juce::String& stepName, const juce::File& source);

    /** A short message over the lane, for two seconds. */
    void showLaneMessage (const juce::String& message);

    //==============================================================================
    /** Open the file dialogs of the text export and import. */
    void exportNotesToFile();
    void importNotesFromFile();

    /** The completion work of the dialogs, also called directly by tests. */
    bool writeNotesToFile (const juce::File& file);
    void readNotesFromFile (const juce::File& file);

    /** "Bar N Beat M" of a position, in the current time signature. */
    juce::String barBeatLabel (double ppq) const;

    /** Reads a note line of an exported file; false for any other line. */
    bool parseImportLine (const juce::String& line, double& ppq, juce::String& text) const;

    /** "m:ss.t", or "h:mm:ss.t" from one hour on. */
    static juce::String timeLabel (double seconds);

    //==============================================================================
    QuillaneProcessor& processor;

    std::vector<Note> notesView;     ///< copy of the processor's notes, same order
    int notesViewGeneration = 0;     ///< the processor's restore generation of that copy
    juce::uint64 notesViewRevision = ~juce::uint64(); ///< the processor's revision of that copy; none before the first
    TransportSnapshot transport;     ///< copy of the processor's transport

    double viewStartPpq = 0.0;       ///< position at x = 0; never negative
    double pixelsPerBeat = 40.0;     ///< pixels per quarter note, 6 to 400 once zoomed
    bool followPlayhead = true;
    bool chordMode = false;          ///< working on chord symbols rather than text notes
    mutable LabelCache labelCache;   ///< label widths and shaped texts for paint and hit test; never saved
    LanePicture lanePicture;         ///< the lane as last painted, for repaints that change nothing in it
    LaneTiles laneTiles;             ///< the lane in tiles while the view follows a playing host
    int laneShownWidth = 0;          ///< while a tile of the lane is drawn, the columns of it that show

    int dragIndex = -1;
    float dragStartX = 0.0f;
    double dragStartPpq = 0.0;
    int dragGeneration = 0;          ///< notesViewGeneration when the drag began
    Note dragStartNote;              ///< the dragged note as it was, for the undo step
    bool dragMoved = false;          ///< the drag has moved its note
    double dragLastPpq = 0.0;        ///< where the drag has put it

    bool panPressed = false;
    float pressX = 0.0f;
    double pressViewStartPpq = 0.0;

    int editingIndex = -1;
    bool editingIsNew = false;
    int editingGeneration = 0;       ///< notesViewGeneration when the edit began
    bool editingHadKeyboard = false; ///< the open text editor has held the keyboard
    bool editingLostKeyboard = false; ///< it was told it lost the keyboard, which may come back
    std::optional<juce::uint32> keyboardAwaySince; ///< in the host's window or elsewhere, maybe unbeknown to the framework
    HostKeyboardKeeper hostKeyboard { *this };
    std::unique_ptr<juce::TextEditor> noteTextEditor;

    std::unique_ptr<juce::FileChooser> fileChooser;

    bool snapToBeats = false;        ///< clicks and drags land on the grid's beats; never saved
    bool playAlongView = false;      ///< the big chord-now-and-next view instead of the labels; never saved
    ChordDisplay::View chordView;    ///< chords as numbers or capo shapes; never saved
    mutable ShownChords shownChords; ///< notesView as shown under chordView, for paint and hit test
    int selectedIndex = -1;          ///< index in notesView of the selected note, or -1
    bool fileDragHovering = false;   ///< files are being dragged over the editor
    juce::String laneMessage;        ///< shown over the lane until laneMessageEnd
    juce::uint32 laneMessageEnd = 0;
    bool isClosing = false;          ///< set by the destructor: nothing may take the focus then

    juce::TextButton modeButton { "Chords" };
    juce::TextButton followButton { "Follow" };
    juce::TextButton addButton { "+ Note @ playhead" };
    juce::TextButton exportButton { "Export..." };
    juce::TextButton importButton { "Import..." };
    juce::TextButton moreButton { "More..." };

private:
    void refreshNotesView (bool onlyIfChanged = false);

    // The steps of paint, in drawing order; paintLabels tells whether any note of
    // the kind on show exists, which keeps the hint away. The background, grid and
    // labels are kept in lanePicture.
    void paintBackground (juce::Graphics&, float laneBottom);
    void paintGrid (juce::Graphics&, float laneBottom);
    bool paintLabels (juce::Graphics&, float laneBottom, int activeChordIndex);
    void paintPlayhead (juce::Graphics&, float laneBottom);
    void paintHint (juce::Graphics&, float laneBottom);
    /** Draws the columns that the label of the chord at index of notesView, sounding at
        the playhead, can touch again over a tile of the following lane, with that chord
        highlighted and in its place among the labels. */
    void paintActiveChordOver (juce::Graphics&, int index, float laneBottom);
    /** The song's pixel columns the label of the note at index of notesView can touch. */
    juce::Range<double> labelColumns (int index) const;
    void paintSelection (juce::Graphics&);
    void stepThroughHistory (bool forward);
    void paintLaneOverlays (juce::Graphics&, float laneBottom);
    void stopFollowing();
    void setUpToolbar();
    void layOutToolbar();
    void toggleMode();
    void followToggled();
    void addNoteAtPlayhead();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaneEditor)
};
