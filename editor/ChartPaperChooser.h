#pragma once

#include "exchange/ChartPaper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Asks which paper a printed chart is for, with the locale's paper chosen. Like
    the warning box it is not tied to the editor, which the host may close while it
    is up; onChosen is called only when the user goes on, never after Cancel. */
namespace ChartPaperChooser
{
    inline constexpr const char* title = "Chart paper";

    void show (ChartPaper::Size initial, std::function<void (ChartPaper::Size)> onChosen);
}
