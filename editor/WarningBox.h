#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's standard warning box, shown at once rather than one message
    later as showMessageBoxAsync does; it deletes itself when dismissed. It is not
    tied to the editor, which the host may close while it is up. */
inline void showWarningBox (const juce::String& title, const juce::String& message)
{
    auto* alert = juce::LookAndFeel::getDefaultLookAndFeel()
                      .createAlertWindow (title, message, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr);
    alert->enterModalState (true, nullptr, true);
}
