#include "ChordTransposition.h"

#include "ChordSymbol.h"

namespace ChordTransposition
{
    std::vector<std::pair<int, juce::String>> changedTexts (const std::vector<Note>& notes, int semitones)
    {
        std::vector<std::pair<int, juce::String>> changed;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            if (! notes[i].chord)
                continue;

            auto moved = ChordSymbol::transpose (notes[i].text, semitones);

            if (moved != notes[i].text)
                changed.emplace_back ((int) i, std::move (moved));
        }

        return changed;
    }
}
