#pragma once

#include "ListeningFifo.h"
#include "exchange/Interchange.h"

/** The host reports the analysis accepts. A host can report, for a few blocks or
    for good, a position, tempo or time signature that is not a number or far
    outside music: followed, such a block would put beats where no user can reach
    them, or walk billions of beats. Such blocks are skipped, so the work for any
    block stays in proportion to its samples. */
struct ListeningBounds
{
    /** Beats lie between 0 and this many quarter notes: what listening writes, an export can write. */
    static constexpr double maxPpq = Interchange::maxExportPpq;

    /** A block may start this far before 0, as in a host's pre-roll; no beat is written there. */
    static constexpr double maxPreRollPpq = 1000.0;

    static constexpr double minBpm = 1.0, maxBpm = 1000.0;
    static constexpr int maxNumerator = 64, maxDenominator = 64;

    /** No block may cover more beats than this, whatever its length. */
    static constexpr double maxBeatsPerBlock = 256.0;

    /** True when the analysis can follow block at sampleRate: a finite position
        and tempo and a time signature within the bounds above, and an end that
        stays within them too. */
    static bool isUsable (const ListeningBlock& block, double sampleRate) noexcept;

    /** True for the start of a beat that may be written on the lane. */
    static bool isWritable (double beatPpq) noexcept { return beatPpq >= 0.0 && beatPpq <= maxPpq; }
};
