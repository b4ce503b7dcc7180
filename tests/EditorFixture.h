/*
 * Lets tests drive an editor by calling its handlers directly: helpers build mouse events, fire
 * the text editor's callbacks, set the transport and paint into an image. press stores its
 * position, and later events report it as the place where the button went down, so a drag or
 * release belongs after a press. No helper calls the editor's timerCallback; a test does that
 * itself after changing notes or transport on the processor.
 */
#pragma once

#include "TestHelpers.h"
#include "editor/QuillaneEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A real editor on a real processor, driven with synthetic mouse events and
    rendered into images. */
struct EditorFixture : ::testing::Test
{
    // Declared before the editor and so destroyed after it, since an editor holds a reference to
    // its processor.
    QuillaneProcessor processor;
    std::unique_ptr<QuillaneEditor> editor { static_cast<QuillaneEditor*> (processor.createEditor()) };

    juce::MouseEvent mouseEvent (float x, float y, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        // The last argument says the mouse was not dragged, even for drag events; a drag shows in
        // the distance from the press position.
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 editor.get(), editor.get(), now, { pressPosition.x, pressPosition.y }, now, clicks, false };
    }

    void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        pressPosition = { x, y };
        editor->mouseDown (mouseEvent (x, y, mods));
    }

    void drag (float x, float y) { editor->mouseDrag (mouseEvent (x, y, juce::ModifierKeys::leftButtonModifier)); }
    void release (float x, float y, juce::ModifierKeys mods = {}) { editor->mouseUp (mouseEvent (x, y, mods)); }

    void click (float x, float y)
    {
        press (x, y);
        release (x, y);
    }

    void wheel (float x, float deltaX, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        editor->mouseWheelMove (mouseEvent (x, 70.0f, mods), details);
    }

    // Replaces the whole text without a change notification. An edit must be open, since
    // noteTextEditor is dereferenced.
    void type (const juce::String& text) { editor->noteTextEditor->setText (text, false); }

    // The text editor's own callbacks, as its key and focus handling invoke them.
    void pressReturn() { editor->noteTextEditor->onReturnKey(); }
    void pressEscape() { editor->noteTextEditor->onEscapeKey(); }
    void loseFocus() { editor->noteTextEditor->onFocusLost(); }

    void setPlaying (double ppq, bool playing = true)
    {
        const juce::ScopedLock lock (processor.transportLock);
        processor.transport.ppqPosition = ppq;
        processor.transport.isPlaying = playing;
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        // paint draws the editor itself but not its child components, so buttons and the open text
        // editor are absent from the image.
        editor->paint (g);
        return image;
    }

    /** Keeps a rendering for a person to look at. */
    static void keep (const juce::Image& image, const juce::String& name)
    {
        // Outside ctest the renderings go to the temporary folder, not into wherever the test was started.
        const auto path = juce::SystemStats::getEnvironmentVariable ("QUILLANE_TEST_OUTPUT", {});
        const auto dir = path.isNotEmpty() ? juce::File (path)
                                           : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quillane-test-output");
        dir.createDirectory();
        const auto file = dir.getChildFile (name + ".png");
        // FileOutputStream appends to an existing file, which would leave the old picture in
        // front.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::Point<float> pressPosition;
};

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
