#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Remembers when the user last acted on the editor, for the hosts that take the
    keyboard for their own window right after a click on a plug-in and never hand it
    on (Ardour's plug-in window does so after about one click in four): the keys typed
    next are meant for the plug-in, so the editor may take the keyboard back. Once per
    action, so the editor never fights the host, and only shortly after the action. */
class HostKeyboardKeeper : private juce::MouseListener
{
public:
    /** Watches the clicks on the editor and everything in it. */
    explicit HostKeyboardKeeper (juce::Component& editor);
    ~HostKeyboardKeeper() override;

    /** An action that gives the editor the keyboard without a click on it, such as an
        edit begun from a menu. */
    void userActed() noexcept;

    /** Whether a host that took the keyboard at takenAt may have it taken back: within
        takeBackMilliseconds of the last action, and neither taken back nor sent
        elsewhere by the user since. */
    bool mayTakeBack (juce::uint32 takenAtMilliseconds) const noexcept;

    /** The keyboard was taken back: not again until the next action. */
    void tookBack() noexcept { settledSinceAction = true; }

    /** The user has clicked outside the editor since the last action: the keyboard
        went where the user sent it, and stays there until the next action. */
    void userWentElsewhere() noexcept { settledSinceAction = true; }

    static constexpr juce::uint32 takeBackMilliseconds = 1000;

private:
    void mouseDown (const juce::MouseEvent&) override { userActed(); }

    juce::Component& editor;
    juce::uint32 lastAction = 0;
    bool settledSinceAction = true; ///< taken back, or sent elsewhere by the user, since the last action
};
