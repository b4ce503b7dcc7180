#pragma once

#include "PreviewTransport.h"

#include <juce_core/juce_core.h>

/** A preview project file: the plug-in's state blob and the transport settings,
    in a small XML document with the blob in base64. */
struct PreviewProject
{
    juce::MemoryBlock pluginState;
    PreviewTransport::Settings transport;

    /** Reads a project file; false (leaving the project as it was) when the file
        cannot be read or is not a preview project. */
    bool load (const juce::File& file);

    /** Writes the project, replacing the file in one step; false when that fails. */
    bool save (const juce::File& file) const;

    juce::String toXmlText() const;
    bool fromXmlText (const juce::String& text);
};
