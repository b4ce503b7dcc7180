#pragma once

namespace juce { class AudioProcessor; }

/** Reaches the processor behind an instance of the framework's LV2 client that runs in
    this process, as the bundle's code runs in a host's. */
namespace Lv2ClientAccess
{
    /** The processor behind the framework's instance handle, reached through an editor
        opened and closed on the message thread as the framework's LV2 UI reaches it. */
    juce::AudioProcessor* processorOf (void* frameworkHandle);
}
