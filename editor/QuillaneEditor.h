#pragma once

#include "editor/LabelCache.h"
#include "plugin/QuillaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

/** The plug-in's window: a bar-and-beat ruler over one lane of notes or chords
    that follows the host's playhead, with a toolbar along the bottom.

    The editor works on its own copies of the processor's notes and transport,
    refreshed 30 times a second, and changes notes only through the processor's
    operations. Its pieces live in separate files: the shell and refresh
    (EditorShell.cpp), painting (LanePainter.cpp), in-place text editing
    (NoteTextEditing.cpp), the mouse (PointerEditing.cpp), the toolbar
    (Toolbar.cpp) and the text export and import (exchange/TextExchange.cpp). */
class QuillaneEditor : public juce::AudioProcessorEditor,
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

    /** Gives the keyboard back to an open text editor when the framework has handed
        it to another of the editor's components without telling the text editor
        (as it does when a host window's focus event arrives late), and commits an
        edit whose text editor has lost the keyboard to another window unawares. */
    void keepKeyboardOnTextEditor();

    /** Index in notesView of the note of the current kind whose label is under p, or -1. */
    int hitTestNote (juce::Point<float> p) const;

    /** What the note menu does with its result (1 "Edit text", 2 "Delete", 0 dismissed)
        for the note at index, as the list of that generation named it. */
    void handleNoteMenuResult (int result, int index, int generation);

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
    TransportSnapshot transport;     ///< copy of the processor's transport

    double viewStartPpq = 0.0;       ///< position at x = 0; never negative
    double pixelsPerBeat = 40.0;     ///< pixels per quarter note, 6 to 400 once zoomed
    bool followPlayhead = true;
    bool chordMode = false;          ///< working on chord symbols rather than text notes
    mutable LabelCache labelCache;   ///< label widths and shaped texts for paint and hit test; never saved

    int dragIndex = -1;
    float dragStartX = 0.0f;
    double dragStartPpq = 0.0;
    int dragGeneration = 0;          ///< notesViewGeneration when the drag began

    bool panPressed = false;
    float pressX = 0.0f;
    double pressViewStartPpq = 0.0;

    int editingIndex = -1;
    bool editingIsNew = false;
    int editingGeneration = 0;       ///< notesViewGeneration when the edit began
    bool editingHadKeyboard = false; ///< the open text editor has held the keyboard
    std::unique_ptr<juce::TextEditor> noteTextEditor;

    std::unique_ptr<juce::FileChooser> fileChooser;
    bool isClosing = false;          ///< set by the destructor: nothing may take the focus then

    juce::TextButton modeButton { "Chords" };
    juce::TextButton followButton { "Follow" };
    juce::TextButton addButton { "+ Note @ playhead" };
    juce::TextButton exportButton { "Export..." };
    juce::TextButton importButton { "Import..." };

private:
    void refreshNotesView();

    // The steps of paint, in drawing order; paintLabels tells whether any note of
    // the kind on show exists, which keeps the hint away.
    void paintGrid (juce::Graphics&, float laneBottom);
    bool paintLabels (juce::Graphics&, float laneBottom);
    void paintPlayhead (juce::Graphics&, float laneBottom);
    void paintHint (juce::Graphics&, float laneBottom);
    void stopFollowing();
    void setUpToolbar();
    void layOutToolbar();
    void toggleMode();
    void followToggled();
    void addNoteAtPlayhead();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaneEditor)
};
