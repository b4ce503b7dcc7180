// The framework's LV2 client, compiled into this test as into the bundle (with the same
// renamed entry points), so that a test can name its instance class. It sets up Xlib's
// headers itself, so nothing else is included before it.
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>

#include "Lv2ClientAccess.h"

juce::AudioProcessor* Lv2ClientAccess::processorOf (void* frameworkHandle)
{
    struct Call
    {
        juce::lv2_client::LV2PluginInstance* instance;
        juce::AudioProcessor* processor = nullptr;
    } call { static_cast<juce::lv2_client::LV2PluginInstance*> (frameworkHandle) };

    juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void*
    {
        auto& c = *static_cast<Call*> (data);

        if (const auto editor = c.instance->createEditor())
            c.processor = editor->getAudioProcessor();

        return nullptr;
    }, &call);

    return call.processor;
}
