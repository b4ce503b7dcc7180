#include "SavedState.h"

#include "QuillaneProcessor.h"
#include "WrittenStateReader.h"
#include "XmlAttributeText.h"
#include "exchange/GuardedXml.h"
#include "exchange/Interchange.h"

#include <cmath>
#include <cstring>

namespace
{
    // The framework's mark of an XML blob (copyXmlToBinary).
    constexpr juce::uint32 xmlBlobMagic = 0x21324356;
}

namespace SavedState
{
    std::unique_ptr<juce::XmlElement> notesToXml (const std::vector<Note>& notes, std::optional<MusicalKey> key)
    {
        auto root = std::make_unique<juce::XmlElement> ("QuillaneState");

        if (key)
            root->setAttribute ("key", key->name());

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

    void writeBlob (const std::vector<Note>& notes, juce::MemoryBlock& destData, std::optional<MusicalKey> key)
    {
        std::string xml;
        xml.reserve (64 + notes.size() * 64);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState";

        if (key)
        {
            xml += " key=\"";
            XmlAttributeText::appendEscaped (xml, key->name());
            xml += "\"";
        }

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
                XmlAttributeText::appendNumber (xml, note.ppq);
                xml += "\" text=\"";
                XmlAttributeText::appendEscaped (xml, note.text);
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

    std::optional<MusicalKey> keyFromXml (const juce::XmlElement& root)
    {
        return root.hasAttribute ("key") ? MusicalKey::fromName (root.getStringAttribute ("key")) : std::nullopt;
    }
}

bool SavedState::isWellFormedUtf8 (const char* text, size_t numBytes)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (text);

    for (size_t i = 0; i < numBytes && p[i] != 0;)
    {
        // Runs of plain ASCII, the bulk of any score, eight bytes at a time.
        while (numBytes - i >= 8)
        {
            juce::uint64 word;
            std::memcpy (&word, p + i, sizeof (word));
            constexpr juce::uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;

            if (((word | ((word - ones) & ~word)) & highs) != 0) // a high bit or a zero byte
                break;

            i += 8;
        }

        if (i >= numBytes || p[i] == 0)
            break;

        const auto lead = p[i];
        size_t extra = 0;
        juce::uint32 code = lead, smallest = 0;

        if (lead < 0x80)                 extra = 0;
        else if ((lead & 0xe0) == 0xc0)  { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0)  { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0)  { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
        else                             return false;

        if (numBytes - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (p[i + k] & 0x3fu);
        }

        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

void QuillaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The lock spans writing the blob, so a save never sees a list half-way
    // through an operation.
    const juce::ScopedLock lock (notesLock);
    SavedState::writeBlob (notes, destData, songKey);
}

void QuillaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's unwrapping (getXmlFromBinary), with the text checked before
    // its parser sees it: a blob from a damaged or hostile project is refused like
    // any other unreadable one.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlobMagic)
        return;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return;

    // A blob damaged inside a multi-byte character would send the framework's
    // parser past the end of the text.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);

    if (! SavedState::isWellFormedUtf8 (text, (size_t) textBytes))
        return;

    // Our blobs hold no document type, no entity and two levels of elements.
    const auto stateText = juce::String::fromUTF8 (text, textBytes);
    const GuardedXml::Limits limits { Interchange::maxFileBytes, false };

    if (GuardedXml::check (stateText, limits) != GuardedXml::Problem::none)
        return;

    // A text in the form this plug-in writes is read directly; any other one, from
    // another writer, by the framework's parser.
    const auto* stateBytes = stateText.toRawUTF8();
    auto restored = WrittenStateReader::read (stateBytes, std::strlen (stateBytes));

    if (! restored)
    {
        const auto parsed = GuardedXml::parse (stateText, limits);

        if (parsed.element == nullptr)
            return;

        restored = WrittenStateReader::Contents { SavedState::notesFromXml (*parsed.element),
                                                  SavedState::keyFromXml (*parsed.element) };
    }

    {
        const juce::ScopedLock lock (notesLock);
        std::swap (notes, restored->notes);
        songKey = restored->key;
        ++notesGeneration;
    }

    // The replaced list is freed here, outside the lock.
}
