#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Editor benchmarks need the framework's message manager and fonts, as in a host.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
