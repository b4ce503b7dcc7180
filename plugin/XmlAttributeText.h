#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>

/** Attribute values in the text forms of the framework's XML writer, appended to a
    std::string: the bytes of XmlElement::setAttribute (name, double) and of the
    writer's escaping, made without a String or a stream for each value. */
class XmlAttributeText
{
public:
    /** A double as setAttribute stores it (the framework's serialiseDouble). */
    static void appendNumber (std::string& out, double value);

    /** Text escaped as the writer escapes an attribute's value. */
    static void appendEscaped (std::string& out, const juce::String& text);

    /** True for the characters the writer copies as they are; it writes every other
        one as an entity or a character reference. */
    static bool isWrittenAsIs (unsigned char c) noexcept { return writtenAsIs[c]; }

private:
    static const std::array<bool, 256> writtenAsIs;
};
