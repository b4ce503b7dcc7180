#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's GUI classes need its message manager and font services alive
// for the whole run, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
