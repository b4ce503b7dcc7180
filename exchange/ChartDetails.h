#pragma once

#include "ChartLayout.h"
#include "plugin/TransportSnapshot.h"

#include <functional>
#include <optional>

/** What a chart export shows besides the bars, and the way from the lane's notes to
    a laid-out chart that the PDF and the ChordPro file share. */
struct ChartDetails
{
    juce::String title = "Untitled";
    juce::String keyName;                                          ///< left out of the chart when empty
    std::function<juce::String (const Note&)> chordText;   ///< a stored chord's text as shown; none: as stored

    juce::String shownChord (const Note& chord) const;

    /** The notes as a chart in the transport's signature, with the chords as shown;
        nothing, and why in problem, for notes an export refuses or a chart of more
        than ChartLayout::maxBars bars. */
    std::optional<ChartLayout> layOut (std::vector<Note> notes, const TransportSnapshot& transport,
                                       juce::String& problem) const;

    /** The transport's tempo as a chart writes it: "120", "97.5". */
    static juce::String tempoText (const TransportSnapshot& transport);

    /** "4/4" and the like. */
    static juce::String timeText (const TransportSnapshot& transport);
};
