/*
 * Finds when a recording's last chord dies away and extends the true chord list to that moment.
 * end() reduces the audio to one power level per window and looks for the first quiet enough;
 * holdLastChord() then moves the closing N.C. there.
 */
#include "RingOut.h"

#include <algorithm>
#include <cmath>

double RingOut::end (const juce::AudioBuffer<float>& audio, double sampleRate, double fromSeconds)
{
    const auto window = std::max (1, (int) std::lround (windowSeconds * sampleRate));
    const auto length = audio.getNumSamples();
    std::vector<double> levels; // mean square of the channels in each window

    for (int start = 0; start < length; start += window)
    {
        // The last window may be shorter, so its sum is divided by its own length.
        const auto n = std::min (window, length - start);
        double sum = 0.0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                sum += (double) audio.getSample (c, start + i) * audio.getSample (c, start + i);

        levels.push_back (sum / ((double) n * std::max (1, audio.getNumChannels())));
    }

    if (levels.empty())
        return fromSeconds;

    // Power ratios: 60 dB below the loudest, 6 dB above the floor.
    const auto loudest = *std::max_element (levels.begin(), levels.end());
    const auto quietest = *std::min_element (levels.begin(), levels.end());
    const auto died = std::max (loudest * 1.0e-6, quietest * 4.0);
    // Rounds up to the first window starting at or after fromSeconds. At 48 kHz a window is 2400
    // samples, so 1 s is window 20; the small subtraction keeps a rounding error from making it
    // 21.
    const auto first = (size_t) std::ceil (std::max (0.0, fromSeconds * sampleRate / window - 1.0e-9));

    for (auto w = first; w < levels.size(); ++w)
        if (levels[w] <= died)
            return std::max (fromSeconds, (double) w * window / sampleRate);

    return std::max (fromSeconds, (double) length / sampleRate);
}

double RingOut::end (juce::AudioFormatReader& reader, double fromSeconds)
{
    juce::AudioBuffer<float> audio ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&audio, 0, (int) reader.lengthInSamples, 0, true, true);
    return end (audio, reader.sampleRate, fromSeconds);
}

std::vector<ChordScore::Timed> RingOut::holdLastChord (std::vector<ChordScore::Timed> truth, double soundingUntil)
{
    std::stable_sort (truth.begin(), truth.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });

    // Moves the N.C. only when a chord comes right before it, and not to an earlier time.
    if (truth.size() >= 2 && truth.back().symbol == "N.C." && truth[truth.size() - 2].symbol != "N.C.")
        truth.back().seconds = std::max (truth.back().seconds, soundingUntil);

    return truth;
}
