/*
 * Turns a project into XML text and back, and moves that text to and from disk. Parsing fills a
 * separate project and assigns it only at the end, so each failure leaves the current one
 * untouched. Numbers are taken as written, and their limits are applied later by
 * PreviewTransport::setSettings().
 */
#include "PreviewProject.h"

namespace
{
    constexpr const char* rootTag = "QuillanePreviewProject";
}

juce::String PreviewProject::toXmlText() const
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", 1);

    auto* t = root.createNewChildElement ("Transport");
    t->setAttribute ("bpm", transport.bpm);
    t->setAttribute ("numerator", transport.numerator);
    t->setAttribute ("denominator", transport.denominator);
    // Stored as 1 or 0, which getBoolAttribute() reads back.
    t->setAttribute ("looping", (int) transport.looping);
    t->setAttribute ("loopBars", transport.loopBars);

    // Standard base64 (RFC 4648), so that any tool can read the blob back.
    root.createNewChildElement ("PluginState")->addTextElement (juce::Base64::toBase64 (pluginState.getData(), pluginState.getSize()));
    return root.toString();
}

bool PreviewProject::fromXmlText (const juce::String& text)
{
    const auto root = juce::parseXML (text);

    if (root == nullptr || ! root->hasTagName (rootTag))
        return false;

    // Starts with the default settings, so a missing attribute keeps its default, such as 120 for
    // bpm.
    PreviewProject read;

    if (auto* t = root->getChildByName ("Transport"))
    {
        read.transport.bpm = t->getDoubleAttribute ("bpm", read.transport.bpm);
        read.transport.numerator = t->getIntAttribute ("numerator", read.transport.numerator);
        read.transport.denominator = t->getIntAttribute ("denominator", read.transport.denominator);
        read.transport.looping = t->getBoolAttribute ("looping", read.transport.looping);
        read.transport.loopBars = t->getIntAttribute ("loopBars", read.transport.loopBars);
    }

    if (auto* s = root->getChildByName ("PluginState"))
    {
        const auto base64 = s->getAllSubText().trim();

        // The false makes the stream write from the block's start. The block gets its exact size
        // only when the stream is destroyed, so the stream must go out of scope before read is
        // moved from.
        juce::MemoryOutputStream decoded (read.pluginState, false);

        if (! juce::Base64::convertFromBase64 (decoded, base64))
            return false;
    }

    *this = std::move (read);
    return true;
}

bool PreviewProject::load (const juce::File& file)
{
    return file.existsAsFile() && fromXmlText (file.loadFileAsString());
}

bool PreviewProject::save (const juce::File& file) const
{
    // A temporary file swapped in at the end, so a failed write never leaves half a project.
    juce::TemporaryFile temp (file);
    return temp.getFile().replaceWithText (toXmlText()) && temp.overwriteTargetFileWithTemporary();
}
