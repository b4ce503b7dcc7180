/*
 * Checks that a project survives saving and loading, and how its XML text is read and written. A
 * round trip through a file covers the normal path, and hand-written XML covers the encoding,
 * rejected input and absent elements.
 */
#include "PreviewProject.h"

#include <gtest/gtest.h>

TEST (PreviewProject, SavesAndLoadsStateAndTransport)
{
    PreviewProject p;
    // The zero byte and 0xff would be cut off or altered if the state were handled as text.
    const char blob[] = { 'V', 'C', '2', '!', 0, 1, 2, (char) 0xff };
    p.pluginState.append (blob, sizeof (blob));
    p.transport.bpm = 97.5;
    p.transport.numerator = 7;
    p.transport.denominator = 8;
    p.transport.looping = true;
    p.transport.loopBars = 3;

    juce::TemporaryFile temp (".quillane-preview");
    ASSERT_TRUE (p.save (temp.getFile()));

    PreviewProject q;
    ASSERT_TRUE (q.load (temp.getFile()));
    EXPECT_EQ (q.pluginState, p.pluginState);
    EXPECT_TRUE (q.transport == p.transport);
}

TEST (PreviewProject, WritesTheBlobAsStandardBase64)
{
    PreviewProject p;
    p.pluginState.append ("Many", 4);
    const auto xml = juce::parseXML (p.toXmlText());
    ASSERT_NE (xml, nullptr);
    // Four bytes give eight characters with two of padding. MemoryBlock's own toBase64Encoding
    // writes a different format, which would fail here.
    EXPECT_EQ (xml->getChildByName ("PluginState")->getAllSubText(), "TWFueQ==");
}

TEST (PreviewProject, RejectsWhatIsNotAProjectAndKeepsItsValues)
{
    PreviewProject p;
    p.transport.bpm = 80.0;

    // The last text has the right root but invalid base64, so a failure inside an element must
    // also leave the earlier values untouched.
    for (const auto* text : { "", "<Other/>", "not xml", "<QuillanePreviewProject><PluginState>%%%</PluginState></QuillanePreviewProject>" })
    {
        EXPECT_FALSE (p.fromXmlText (text)) << text;
        EXPECT_EQ (p.transport.bpm, 80.0) << text;
    }

    EXPECT_FALSE (p.load (juce::File::getCurrentWorkingDirectory().getChildFile ("no-such-project.xml")));
}

TEST (PreviewProject, MissingTransportKeepsDefaults)
{
    PreviewProject p;
    // An empty state element is valid and gives an empty block; only the transport is absent.
    ASSERT_TRUE (p.fromXmlText ("<QuillanePreviewProject><PluginState></PluginState></QuillanePreviewProject>"));
    EXPECT_TRUE (p.transport == PreviewTransport::Settings());
    EXPECT_TRUE (p.pluginState.isEmpty());
}
