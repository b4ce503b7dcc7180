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
    // The lock spans building the document and writing the blob, so a save
    // never sees a list half-way through an operation.
    const juce::ScopedLock lock (notesLock);
    const auto xml = SavedState::notesToXml (notes);
    copyXmlToBinary (*xml, destData);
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
