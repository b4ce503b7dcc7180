#include "SavedState.h"

#include "QuillaneProcessor.h"

#include <cmath>

namespace SavedState
{
    std::unique_ptr<juce::XmlElement> notesToXml (const std::vector<Note>& notes)
    {
        auto root = std::make_unique<juce::XmlElement> ("QuillaneState");

        // Children form a linked list that each append walks to its end; prepending
        // from the last note keeps the order and keeps large lists linear.
        for (auto note = notes.rbegin(); note != notes.rend(); ++note)
        {
            auto* element = new juce::XmlElement ("Note");
            element->setAttribute ("ppq", note->ppq);
            element->setAttribute ("text", note->text);
            element->setAttribute ("chord", (int) note->chord);
            root->prependChildElement (element);
        }

        return root;
    }

    namespace
    {
        // The characters the framework's XML writer copies as they are; it writes
        // every other one as an entity.
        bool isLegalXmlChar (juce::juce_wchar c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || (c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
        }

        void appendEscaped (std::string& out, const juce::String& text)
        {
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
            {
                const auto c = t.getAndAdvance();

                if (isLegalXmlChar (c))
                    out += (char) c;
                else if (c == '&')
                    out += "&amp;";
                else if (c == '"')
                    out += "&quot;";
                else if (c == '>')
                    out += "&gt;";
                else if (c == '<')
                    out += "&lt;";
                else
                    out.append ("&#").append (std::to_string ((int) c)).append (";");
            }
        }

        constexpr juce::uint32 xmlBlobMagic = 0x21324356;
    }

    void writeBlob (const std::vector<Note>& notes, juce::MemoryBlock& destData)
    {
        std::string xml;
        xml.reserve (64 + notes.size() * 64);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState";

        if (notes.empty())
        {
            xml += "/>";
        }
        else
        {
            xml += ">";

            for (const auto& note : notes)
            {
                xml += "<Note ppq=\"";
                // A var prints a double as the XML writer does.
                appendEscaped (xml, juce::var (note.ppq).toString());
                xml += "\" text=\"";
                appendEscaped (xml, note.text);
                xml += note.chord ? "\" chord=\"1\"/>" : "\" chord=\"0\"/>";
            }

            xml += "</QuillaneState>";
        }

        // Magic number, length of the text, the text and its terminating zero.
        destData.setSize (8 + xml.size() + 1);
        auto* header = static_cast<juce::uint32*> (destData.getData());
        header[0] = juce::ByteOrder::swapIfBigEndian (xmlBlobMagic);
        header[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) xml.size());
        std::memcpy (static_cast<char*> (destData.getData()) + 8, xml.data(), xml.size() + 1);
    }

    std::vector<Note> notesFromXml (const juce::XmlElement& root)
    {
        std::vector<Note> notes;

        for (auto* element : root.getChildIterator())
        {
            if (element->getTagName() != "Note") // case-sensitive, unlike hasTagName
                continue;

            const auto ppq = element->getDoubleAttribute ("ppq", 0.0);

            if (! std::isfinite (ppq))
                continue;

            notes.push_back ({ ppq, element->getStringAttribute ("text"), element->getBoolAttribute ("chord", false) });
        }

        return notes;
    }
}

void QuillaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The lock spans writing the blob, so a save never sees a list half-way
    // through an operation.
    const juce::ScopedLock lock (notesLock);
    SavedState::writeBlob (notes, destData);
}

void QuillaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto restored = SavedState::notesFromXml (*xml);

    const juce::ScopedLock lock (notesLock);
    notes = std::move (restored);
    ++notesGeneration;
}
