#pragma once

/** The host transport as last reported, written by the audio thread under the
    processor's transportLock and copied out whole by the editor. */
struct TransportSnapshot
{
    double ppqPosition = 0.0;   ///< playhead position in quarter notes
    double bpm = 120.0;         ///< tempo in quarter notes per minute
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    bool isPlaying = false;     ///< playing at the last block that carried a position
};
