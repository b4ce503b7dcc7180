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
        exportMusicXml,
        exportChartPdf,
        exportChordPro,
        chordsAsNumbers,

        keyAuto = 100,          ///< the found key
        firstKey = 101,         ///< firstKey + MusicalKey::index(): that key set
        firstCapo = 200         ///< firstCapo + frets, 0 to ChordDisplay::maxCapo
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
        juce::String foundKey;    ///< the found key's name, empty when none is found
        int setKey = -1;          ///< the set key's index, or -1 for the found one
        bool chordsAsNumbers = false;
        int capo = 0;
    };

    juce::PopupMenu build (const State&);

    /** The submenus: "Auto" with the found key and the 24 keys (majors, then minors beside
        them), and no capo to capo 11; the current choice ticked. */
    juce::PopupMenu keyMenu (const State&);
    juce::PopupMenu capoMenu (const State&);
}
