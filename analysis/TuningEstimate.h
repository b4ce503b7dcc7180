#pragma once

/** The band's tuning against A = 440 Hz, estimated from the spectral peaks it
    hears: each peak's distance from the nearest equal-tempered semitone is an
    angle on a circle a semitone round, and the strength-weighted mean angle
    over the last seconds is the tuning. A band a quarter of a semitone flat
    then folds onto the same notes as one at 440 Hz. */
class TuningEstimate
{
public:
    /** Forgets what was heard: back to A = 440 Hz. */
    void reset() noexcept;

    /** Adds one spectral peak at a pitch in semitones (MIDI note numbers, fractional), with its strength. */
    void addPeak (double pitch, double strength) noexcept;

    /** Ends a frame: older frames then count a little less. */
    void endFrame() noexcept;

    /** The tuning in semitones, from -0.5 to 0.5: what to take from a pitch before rounding it to a note. */
    double offset() const noexcept { return current; }

private:
    double sumCos = 0.0, sumSin = 0.0, current = 0.0;
};
