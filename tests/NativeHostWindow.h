#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain native window made outside the framework, as a host's own toolkit makes
    the window that holds a plug-in's: the editor's window can live inside it, and it
    can take the native keyboard focus. */
class NativeHostWindow
{
public:
    NativeHostWindow (int x, int y, int width, int height);

    /** An inner window of another, such as the window a toolkit keeps for its
        window's keyboard focus. */
    NativeHostWindow (const NativeHostWindow& parent, int x, int y, int width, int height);
    ~NativeHostWindow();

    void* getHandle() const noexcept { return (void*) handle; }

    /** Takes the native keyboard focus, as a host's toolkit does for its window. */
    void takeKeyboard();

    /** Whether the native keyboard focus is on this window. */
    bool hasKeyboard() const;

private:
    void create (juce::pointer_sized_uint parent, int x, int y, int width, int height);

    juce::pointer_sized_uint handle = 0;

    JUCE_DECLARE_NON_COPYABLE (NativeHostWindow)
};
