/*
 * Translates a key press on the lane into a Command and tells which commands concern a single
 * note. commandFor tests the command modifier first, then Alt, then Tab, and last the keys that
 * need a selection, so the order of the tests decides what a combination means. Neither function
 * keeps state or carries a command out; that is left to the caller.
 */
#include "LaneKeys.h"

namespace LaneKeys
{
    Command commandFor (const juce::KeyPress& key, bool hasSelection)
    {
        using K = juce::KeyPress;
        const auto mods = key.getModifiers();
        const auto code = key.getKeyCode();
        // Upper-casing the code lets one comparison match a letter in either case.
        const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);

        // Command is Ctrl on Windows and Linux and Cmd on macOS. With Alt also held the press
        // falls through to the Alt test and gives none.
        if (mods.isCommandDown() && ! mods.isAltDown())
        {
            if (letter == 'Z')
                return mods.isShiftDown() ? Command::redo : Command::undo;

            if (letter == 'Y' && ! mods.isShiftDown())
                return Command::redo;

            if (code == K::upKey && ! mods.isShiftDown())
                return Command::transposeUp;

            if (code == K::downKey && ! mods.isShiftDown())
                return Command::transposeDown;

            // Ends every other command combination here, so Ctrl+Delete or Ctrl+Left cannot act as
            // the plain key below.
            return Command::none;
        }

        if (mods.isAltDown())
            return Command::none;

        if (code == K::tabKey)
            return mods.isShiftDown() ? Command::selectPrevious : Command::selectNext;

        if (! hasSelection)
            return Command::none;

        if (code == K::deleteKey || code == K::backspaceKey)
            return Command::deleteSelected;

        if (code == K::leftKey)
            return mods.isShiftDown() ? Command::moveBarLeft : Command::moveBeatLeft;

        if (code == K::rightKey)
            return mods.isShiftDown() ? Command::moveBarRight : Command::moveBeatRight;

        if (code == K::returnKey || code == K::F2Key)
            return Command::editSelected;

        if (code == K::escapeKey)
            return Command::clearSelection;

        return Command::none;
    }

    bool actsOnANote (Command command)
    {
        // Without a default label, compilers can warn when a new Command is not sorted into either
        // group.
        switch (command)
        {
            case Command::deleteSelected:
            case Command::moveBeatLeft:
            case Command::moveBeatRight:
            case Command::moveBarLeft:
            case Command::moveBarRight:
            case Command::editSelected:
            case Command::selectNext:
            case Command::selectPrevious:
                return true;

            case Command::none:
            case Command::undo:
            case Command::redo:
            case Command::transposeUp:
            case Command::transposeDown:
            case Command::clearSelection:
                return false;
        }

        return false;
    }
}
