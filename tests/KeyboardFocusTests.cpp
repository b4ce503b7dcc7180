#include "EditorFixture.h"
#include "NativeHostWindow.h"
#include "editor/HostWindowFocus.h"

#include <functional>

namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The editor in a real window, with the framework's own focus paths: a host's
// window focus event that arrives after an edit has begun, and keys through the peer.
struct KeyboardFocus : EditorFixture
{
    // The editor inside a window component of its own, as a host's plug-in window holds it.
    juce::Component window;

    void SetUp() override
    {
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        editor->grabKeyboardFocus();
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.removeChildComponent (editor.get());
    }

    juce::ComponentPeer& peer() { return *editor->getPeer(); }

    /** Runs what the framework has queued, such as the text editor's Return. */
    static void dispatchPendingMessages()
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true)) {}
    }

    /** Runs the message loop, with its timers and window events, for a while. */
    static void runFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
    }

    /** Runs the message loop until a condition holds, for at most a few seconds, so
        that a busy machine's slow window events cannot fail a test. */
    template <typename Condition>
    static bool runUntil (Condition condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
        return true;
    }

    void typeKeys (const juce::String& text)
    {
        for (auto c : text)
            peer().handleKeyPress (juce::KeyPress (c, {}, c));
    }

    void pressKey (int keyCode)
    {
        peer().handleKeyPress (juce::KeyPress (keyCode));
        dispatchPendingMessages();
    }

    bool textEditorHasKeyboard() const
    {
        return editor->noteTextEditor != nullptr && editor->noteTextEditor->hasKeyboardFocus (true);
    }

    std::vector<juce::String> texts() const
    {
        std::vector<juce::String> result;
        for (const auto& n : notesOf (processor))
            result.push_back (n.text);
        return result;
    }
};

TEST_F (KeyboardFocus, EveryEditTakesTheKeysWhenTheWindowFocusArrivesLate)
{
    for (auto [x, text] : { std::pair { 100.0f, "Verse one" }, { 300.0f, "Chorus two" }, { 500.0f, "Bridge three" } })
    {
        // The window loses the focus between edits, as it does to the host's own window.
        peer().handleFocusLoss();

        click (x, 70.0f);
        ASSERT_NE (editor->noteTextEditor, nullptr);

        // The framework hands the focus back to what last held it.
        peer().handleFocusGain();
        EXPECT_TRUE (textEditorHasKeyboard()) << text;

        typeKeys (text);
        pressKey (juce::KeyPress::returnKey);
        EXPECT_EQ (editor->noteTextEditor, nullptr);
    }

    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse one", "Chorus two", "Bridge three" }));

    // Escape still discards a later new note.
    peer().handleFocusLoss();
    click (700.0f, 70.0f);
    peer().handleFocusGain();
    ASSERT_TRUE (textEditorHasKeyboard());
    typeKeys ("x");
    pressKey (juce::KeyPress::escapeKey);
    EXPECT_EQ (texts().size(), 3u);
}

TEST_F (KeyboardFocus, TakingTheKeysBackKeepsWhatWasTyped)
{
    click (100.0f, 70.0f);
    typeKeys ("Ver");

    editor->grabKeyboardFocus();   // somebody hands the focus to the editor itself
    editor->timerCallback();
    ASSERT_TRUE (textEditorHasKeyboard());

    typeKeys ("se");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse" }));
}

TEST_F (KeyboardFocus, ASecondReturnAfterACommitLeavesTheToolbarAlone)
{
    for (auto* button : editor->getChildren())
        if (dynamic_cast<juce::Button*> (button) != nullptr)
            EXPECT_FALSE (button->getWantsKeyboardFocus()) << button->getName();

    click (100.0f, 70.0f);
    typeKeys ("Intro");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the lane has the keyboard after a commit";

    pressKey (juce::KeyPress::returnKey);
    EXPECT_FALSE (editor->chordMode);
    EXPECT_TRUE (editor->followPlayhead);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Intro" }));
}

TEST_F (KeyboardFocus, AnEditWhoseKeyboardWentToAnotherWindowUnawaresIsCommitted)
{
    click (100.0f, 70.0f);
    typeKeys ("Outro");
    editor->timerCallback();

    // Another window's peer takes the focus through the framework's restore path,
    // which never tells the text editor.
    juce::Component other;
    other.setWantsKeyboardFocus (true);
    other.setBounds (0, 300, 50, 50);
    other.addToDesktop (0);
    other.setVisible (true);
    other.getPeer()->handleFocusGain();
    ASSERT_FALSE (textEditorHasKeyboard());

    editor->timerCallback();
    EXPECT_EQ (editor->noteTextEditor, nullptr);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Outro" }));
}

TEST_F (KeyboardFocus, AWindowFocusThatComesBackAtOnceLeavesTheEditOpen)
{
    // A window manager's click-to-focus, through the framework's own handling of the
    // window's focus events: the focus goes just after the click opened the note,
    // and comes back a moment later.
    click (100.0f, 70.0f);
    peer().handleFocusLoss();
    ASSERT_FALSE (textEditorHasKeyboard());
    runFor (50);
    peer().handleFocusGain();
    runFor (QuillaneEditor::windowFocusReturnMilliseconds + 100);

    ASSERT_NE (editor->noteTextEditor, nullptr) << "the new note survived the focus round trip";
    EXPECT_TRUE (textEditorHasKeyboard());
    typeKeys ("Verse one");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse one" }));

    // A loss that lasts commits what was typed.
    click (300.0f, 70.0f);
    typeKeys ("Chorus");
    peer().handleFocusLoss();
    EXPECT_TRUE (runUntil ([this] { return editor->noteTextEditor == nullptr; })) << "the edit stayed open";
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse one", "Chorus" }));
}

TEST_F (KeyboardFocus, AFocusThatReturnsKeepsTheCaretWhereTheTypingWas)
{
    // A window manager takes the window's focus and gives it back on each click,
    // as on a click into the text to place the caret.
    click (100.0f, 70.0f);
    typeKeys ("Verse");
    peer().handleFocusLoss();
    peer().handleFocusGain();
    ASSERT_TRUE (textEditorHasKeyboard());
    typeKeys (" one");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse one" }));

    // The whole text of a note is still selected when its edit begins.
    editor->beginEditingNote (0, false);
    ASSERT_TRUE (textEditorHasKeyboard());
    EXPECT_EQ (editor->noteTextEditor->getHighlightedRegion(), juce::Range<int> (0, 9));
    typeKeys ("Intro");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Intro" }));
}

// The editor's window inside a host's own native window, with real native focus
// moves: the host taking the keyboard for its window just after the click that
// opened an edit (as Ardour's plug-in window does), and the user going elsewhere.
struct KeyboardInHostWindow : KeyboardFocus
{
    NativeHostWindow hostWindow { 0, 0, 1000, 400 };
    NativeHostWindow hostFocusWindow { hostWindow, 0, 380, 10, 10 }; ///< a toolkit's window for its keyboard
    NativeHostWindow hostField { hostWindow, 20, 200, 200, 24 };   ///< a text entry of the host's, beside the plug-in
    NativeHostWindow otherWindow { 0, 450, 200, 100 };

    void SetUp() override
    {
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0, hostWindow.getHandle());
        window.setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        ASSERT_TRUE (runUntil ([this] { return editor->isShowing(); }));
        giveEditorTheKeyboard();
    }

    /** The user's pointer on the editor, which has the keyboard. */
    void giveEditorTheKeyboard()
    {
        hostWindow.movePointerTo (editor->getWidth() / 2, editor->getHeight() / 2);

        // The framework may not have noticed that the keyboard went, and would then
        // not ask for it.
        peer().grabFocus();
        editor->grabKeyboardFocus();
        ASSERT_TRUE (runUntil ([this] { return editor->hasKeyboardFocus (true) && editor->getPeer()->isFocused(); }));
    }

    /** A click on the host's field: the host's toolkit gives the keyboard to the field,
        or to its window. */
    void clickHostField (NativeHostWindow& taker)
    {
        hostField.movePointerTo (10, 10);
        taker.takeKeyboard();
    }

    /** A click through the framework's handling of the window's mouse events. */
    void clickThroughTheWindow (juce::Point<float> p)
    {
        const auto time = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
    }

    bool editOpen() const { return editor->noteTextEditor != nullptr; }
};

TEST_F (KeyboardInHostWindow, AHostThatTakesTheKeyboardJustAfterTheClickHandsItBack)
{
    struct Edit { float x; const char* text; NativeHostWindow& taker; };

    for (const auto& edit : { Edit { 100.0f, "Verse one", hostWindow }, Edit { 300.0f, "Chorus two", hostFocusWindow },
                              Edit { 500.0f, "Bridge three", hostFocusWindow } })
    {
        const auto x = edit.x;
        const auto* text = edit.text;
        auto& taker = edit.taker;
        click (x, 70.0f);
        ASSERT_TRUE (textEditorHasKeyboard()) << text;

        taker.takeKeyboard();
        ASSERT_TRUE (runUntil ([&] { return ! editOpen() || (textEditorHasKeyboard() && ! taker.hasKeyboard()); })) << text;

        ASSERT_TRUE (editOpen()) << text;
        EXPECT_TRUE (textEditorHasKeyboard()) << text;
        EXPECT_FALSE (taker.hasKeyboard()) << text;

        typeKeys (text);
        pressKey (juce::KeyPress::returnKey);
    }

    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse one", "Chorus two", "Bridge three" }));
}

TEST_F (KeyboardInHostWindow, AKeyboardThatGoesElsewhereStaysThereAndTheEditIsCommitted)
{
    // The user goes to another window.
    click (100.0f, 70.0f);
    typeKeys ("Verse");
    otherWindow.takeKeyboard();
    EXPECT_TRUE (runUntil ([this] { return ! editOpen(); }));
    runFor (100);
    EXPECT_TRUE (otherWindow.hasKeyboard()) << "the plug-in took the keyboard back from another window";

    // The host's window takes the keyboard long after the edit began: the user went there.
    editor->grabKeyboardFocus();
    ASSERT_TRUE (runUntil ([this] { return editor->getPeer()->isFocused(); }));
    click (300.0f, 70.0f);
    typeKeys ("Chorus");
    runFor ((int) HostKeyboardKeeper::takeBackMilliseconds);
    hostWindow.takeKeyboard();
    EXPECT_TRUE (runUntil ([this] { return ! editOpen(); }));
    runFor (100);
    EXPECT_TRUE (hostWindow.hasKeyboard());

    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse", "Chorus" }));
}

TEST_F (KeyboardInHostWindow, AHostThatTakesTheKeyboardJustAfterAClickOnTheLaneHandsItBack)
{
    processor.addNote ("Verse", false, 1.0);
    processor.addNote ("Chorus", false, 5.0);
    editor->timerCallback();

    // A click selects the first note; the host's toolkit takes the keyboard.
    clickThroughTheWindow (editor->noteLabelBounds (editor->notesView[0]).getCentre());
    ASSERT_EQ (editor->selectedIndex, 0);
    hostFocusWindow.takeKeyboard();
    ASSERT_TRUE (runUntil ([this] { return editor->getPeer()->isFocused(); })) << "the keyboard is not back";
    EXPECT_FALSE (hostFocusWindow.hasKeyboard());
    pressKey (juce::KeyPress::deleteKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Chorus" }));

    // Once per click: a second take by the host stays.
    hostFocusWindow.takeKeyboard();
    runFor (QuillaneEditor::windowFocusReturnMilliseconds + 200);
    EXPECT_TRUE (hostFocusWindow.hasKeyboard());
}

TEST_F (KeyboardInHostWindow, AClickOnAFieldOfTheHostsWindowKeepsTheKeyboardThere)
{
    // Just after a click that opened an edit, the user clicks a field of the host's
    // window; the toolkit gives the keyboard to the field, or to its own windows.
    struct Edit { float x; const char* text; NativeHostWindow& taker; };

    for (const auto& edit : { Edit { 100.0f, "Verse", hostField }, Edit { 300.0f, "Chorus", hostWindow },
                              Edit { 500.0f, "Bridge", hostFocusWindow } })
    {
        giveEditorTheKeyboard();
        click (edit.x, 70.0f);
        ASSERT_TRUE (textEditorHasKeyboard()) << edit.text;
        typeKeys (edit.text);

        clickHostField (edit.taker);
        EXPECT_TRUE (runUntil ([this] { return ! editOpen(); })) << edit.text << ": the edit was not committed";
        runFor (100);
        EXPECT_TRUE (edit.taker.hasKeyboard()) << edit.text << ": the plug-in took the keyboard from the host's field";
    }

    EXPECT_EQ (texts(), (std::vector<juce::String> { "Verse", "Chorus", "Bridge" }));
}

TEST_F (KeyboardInHostWindow, AClickOnAFieldOfTheHostsWindowAfterAClickOnTheLaneKeepsTheKeyboardThere)
{
    processor.addNote ("Verse", false, 1.0);
    editor->timerCallback();

    for (auto* taker : { &hostField, &hostWindow, &hostFocusWindow })
    {
        giveEditorTheKeyboard();
        clickThroughTheWindow (editor->noteLabelBounds (editor->notesView[0]).getCentre());
        ASSERT_EQ (editor->selectedIndex, 0);

        clickHostField (*taker);
        runFor (QuillaneEditor::windowFocusReturnMilliseconds + 200);
        EXPECT_TRUE (taker->hasKeyboard()) << "the plug-in took the keyboard from the host's field";
    }
}

TEST_F (KeyboardInHostWindow, NoPathTakesTheKeyboardFromAnotherApplication)
{
    // Another application takes the keyboard, with an edit open or on the lane, and
    // every path that hands the editor the keyboard runs before the framework has
    // heard of it.
    struct Path { float x; const char* name; bool editingOnly; std::function<void()> run; };
    const Path paths[] = { { 50.0f, "the tick", false, [this] { editor->timerCallback(); } },
                           { 260.0f, "a focus gain", false, [this] { editor->focusGained (juce::Component::focusChangedDirectly); } },
                           { 470.0f, "the text box's keyboard", true, [this] { editor->giveKeyboardToTextEditor(); } },
                           { 680.0f, "the take-back", false, [this] { editor->takeKeyboardBackFromHost(); } } };
    std::vector<juce::String> typed;

    for (const auto& path : paths)
    {
        for (const bool editing : { true, false })
        {
            if (path.editingOnly && ! editing)
                continue;

            const auto name = juce::String (path.name) + (editing ? " while editing" : " on the lane");
            giveEditorTheKeyboard();

            if (editing)
            {
                click (path.x, 70.0f);
                typeKeys (name);
                typed.push_back (name);
                ASSERT_TRUE (editOpen()) << name;
            }

            otherWindow.takeKeyboard();
            path.run();
            EXPECT_TRUE (otherWindow.hasKeyboard()) << name;

            EXPECT_TRUE (runUntil ([this] { return ! editOpen(); })) << name;
            EXPECT_TRUE (otherWindow.hasKeyboard()) << name;
        }
    }

    EXPECT_EQ (texts(), typed) << "what was typed was kept";
}

// A Qt host holds the editor's window as a foreign window and writes its user time
// on it each time it shows it; the window manager's focus change on a click comes
// later. The framework stamps its requests for the keyboard with that time, which
// the X server then ignores.
TEST_F (KeyboardInHostWindow, AClickTakesTheKeyboardThoughTheHostStampedTheWindowWhenItShowedIt)
{
    const auto own = peer().getNativeHandle();
    const auto hostShowsTheWindow = [&]
    {
        NativeHostWindow::stampUserTime (own, NativeHostWindow::serverTime() - 1);
        hostWindow.takeKeyboard();
    };

    // With the editor's timer running, the stamp goes before the first click, and
    // the framework's own request on a click on a label gets the keyboard at once.
    processor.addNote ("Verse", false, 1.0);
    editor->timerCallback();
    hostShowsTheWindow();
    peer().handleFocusLoss();   // as the window's focus-out event reports it
    EXPECT_TRUE (runUntil ([&] { return ! NativeHostWindow::hasUserTime (own); })) << "the tick left the host's stamp";
    EXPECT_TRUE (hostWindow.hasKeyboard()) << "the tick took the keyboard without a click";

    clickThroughTheWindow (editor->noteLabelBounds (editor->notesView[0]).getCentre());
    ASSERT_EQ (editor->selectedIndex, 0);
    EXPECT_TRUE (peer().isFocused()) << "the click did not take the keyboard";
    pressKey (juce::KeyPress::deleteKey);
    EXPECT_TRUE (texts().empty());

    // A click that comes before any tick, on the empty lane: the edit's own request.
    hostShowsTheWindow();
    clickThroughTheWindow ({ 300.0f, 70.0f });
    ASSERT_TRUE (editOpen());
    ASSERT_TRUE (runUntil ([this] { return peer().isFocused() && textEditorHasKeyboard(); })) << "the keyboard never came";
    typeKeys ("Chorus two");
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (texts(), (std::vector<juce::String> { "Chorus two" }));
}

TEST_F (KeyboardInHostWindow, TheHostsStampGoesOnlyFromAnEmbeddedWindowWithTheKeyboardInTheHost)
{
    const auto own = peer().getNativeHandle();
    struct Case { const char* name; std::function<void()> arrange; bool dropped; };
    const Case cases[] = { { "the host's window has the keyboard", [this] { hostWindow.takeKeyboard(); }, true },
                           { "the editor has the keyboard", [this] { giveEditorTheKeyboard(); }, true },
                           { "another application has the keyboard", [this] { otherWindow.takeKeyboard(); }, false },
                           // Last: the window stays marked.
                           { "the window manager manages the window",
                             [&] { NativeHostWindow::markManaged (own); hostWindow.takeKeyboard(); }, false } };

    for (const auto& c : cases)
    {
        c.arrange();
        NativeHostWindow::stampUserTime (own, NativeHostWindow::serverTime() - 1);
        HostWindowFocus::dropHostsUserTime (&peer());
        EXPECT_EQ (! NativeHostWindow::hasUserTime (own), c.dropped) << c.name;
    }
}

// The host closes its plug-in window, which destroys the editor's window inside it,
// and the editor goes a moment later.
struct KeyboardInClosedHostWindow : KeyboardInHostWindow
{
    // Installed until the fixture goes: the framework's own clean-up names the
    // destroyed window too.
    NativeHostWindow::ErrorHandler hostErrors;

    void closeHostWindow()
    {
        hostField.destroy();
        hostFocusWindow.destroy();
        hostWindow.destroy();
    }
};

TEST_F (KeyboardInClosedHostWindow, NothingTheEditorDoesWithItsDestroyedWindowReachesTheHost)
{
    click (100.0f, 70.0f);
    typeKeys ("Verse");
    closeHostWindow();
    ASSERT_EQ (hostErrors.errorsSoFar(), 0);

    auto& closed = peer();
    struct Step { const char* name; std::function<void()> run; };
    const Step steps[] = { { "where the keyboard is", [&] { HostWindowFocus::isElsewhereInHostWindow (closed); } },
                           { "whether another application has it", [&] { HostWindowFocus::isInAnotherApplication (closed); } },
                           { "where the pointer is", [&] { HostWindowFocus::isPointerOver (closed); } },
                           { "the host's stamp", [&] { HostWindowFocus::dropHostsUserTime (&closed); } },
                           { "the tick", [this] { editor->timerCallback(); } },
                           { "the text box's keyboard", [this] { editor->giveKeyboardToTextEditor(); } },
                           { "the take-back", [this] { editor->takeKeyboardBackFromHost(); } } };

    for (const auto& step : steps)
    {
        const auto before = hostErrors.errorsSoFar();
        step.run();
        EXPECT_EQ (hostErrors.errorsSoFar(), before) << step.name;
    }
}
