#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a key pressed on the lane (not in its text editor) asks for. */
namespace LaneKeys
{
    enum class Command
    {
        none,
        undo,
        redo,
        transposeUp,
        transposeDown,
        deleteSelected,
        moveBeatLeft,
        moveBeatRight,
        moveBarLeft,
        moveBarRight,
        editSelected,
        selectNext,
        selectPrevious,
        clearSelection
    };

    /** The command of a key; the selection keys only while a note is selected
        (Tab also without one, to start a selection). */
    Command commandFor (const juce::KeyPress& key, bool hasSelection);

    /** Whether a command picks or changes one note (the selection keys, Tab among
        them), rather than the whole list or the history. */
    bool actsOnANote (Command);
}
