#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "More..." menu of the toolbar: the items and the ids that its result names. */
namespace MoreMenu
{
    enum Item
    {
        undo = 1,
        redo,
        snapToBeats,
        playAlongView,
        listenForChords,
        transposeUp,
        transposeDown,
        importMusicXmlOrMidi,
        exportMidiFile,
        exportMusicXml
    };

    /** What the items show: enabled states and ticks. */
    struct State
    {
        bool canUndo = false;
        bool canRedo = false;
        bool snapToBeats = false;
        bool playAlongView = false;
        bool canListen = false;   ///< the listening is there to be switched
        bool listening = false;
    };

    juce::PopupMenu build (const State&);
}
