#pragma once

#include "plugin/QuillaneProcessor.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for note lists.
inline void PrintTo (const Note& n, std::ostream* os)
{
    *os << "{" << n.ppq << ", \"" << n.text.toStdString() << "\", " << (n.chord ? "chord" : "note") << "}";
}

namespace juce
{
    inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
}

inline std::vector<Note> notesOf (const QuillaneProcessor& p)
{
    std::vector<Note> copy;
    p.copyNotes (copy);
    return copy;
}

inline juce::MemoryBlock saveOf (QuillaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (QuillaneProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The framework's binary wrapping of an XML text, as a host would hand it back. */
inline juce::MemoryBlock wrapXml (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
