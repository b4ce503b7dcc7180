#include "MusicXmlExport.h"

#include "MusicXmlHarmony.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <optional>

namespace MusicXmlExport
{
    namespace
    {
        /** Rests go down to a 32nd note: finer ones nobody reads, and a 256th has no
            whole number of the 480 ticks a quarter that notation programs count in. */
        constexpr int readableDivisions = 8;

        /** What a file with items between those positions counts in: their offsets then
            land on a notation program's own ticks, triplets included. */
        constexpr int fineDivisions = 480;

        /** The rest types from a whole note down, as the number of divisions each lasts is 4 * divisions >> index. */
        constexpr const char* restTypes[] = { "whole", "half", "quarter", "eighth", "16th", "32nd", "64th", "128th", "256th" };

        void addRest (juce::XmlElement& measure, int duration, const char* type)
        {
            auto* note = measure.createNewChildElement ("note");
            auto* rest = note->createNewChildElement ("rest");
            note->createNewChildElement ("duration")->addTextElement (juce::String (duration));
            note->createNewChildElement ("voice")->addTextElement ("1");

            if (type != nullptr)
                note->createNewChildElement ("type")->addTextElement (type);
            else
                rest->setAttribute ("measure", "yes");
        }

        /** Rests from position to end of the measure, each as long as fits and starting
            on a multiple of its own length, so that they read as a notation program
            would write them; a whole empty measure is one measure rest. */
        void addRests (juce::XmlElement& measure, int position, int end, int barLength, int divisions)
        {
            if (position == 0 && end == barLength && barLength > 0)
            {
                addRest (measure, barLength, nullptr);
                return;
            }

            while (position < end)
            {
                const auto before = position;

                for (size_t index = 0; index < std::size (restTypes); ++index)
                {
                    const auto length = 4 * divisions >> index;

                    if (length > 0 && length <= end - position && position % length == 0)
                    {
                        addRest (measure, length, restTypes[index]);
                        position += length;
                        break;
                    }
                }

                if (position == before)
                    break;   // no rest type fits; items stand on a grid where this does not happen
            }
        }

        void addTempo (juce::XmlElement& measure, double bpm)
        {
            const auto perMinute = juce::String (std::round (bpm * 100.0) / 100.0);
            auto* direction = measure.createNewChildElement ("direction");
            direction->setAttribute ("placement", "above");
            auto* metronome = direction->createNewChildElement ("direction-type")->createNewChildElement ("metronome");
            metronome->createNewChildElement ("beat-unit")->addTextElement ("quarter");
            metronome->createNewChildElement ("per-minute")->addTextElement (perMinute);
            direction->createNewChildElement ("sound")->setAttribute ("tempo", perMinute);
        }

        std::unique_ptr<juce::XmlElement> wordsDirection (const juce::String& text)
        {
            auto direction = std::make_unique<juce::XmlElement> ("direction");
            direction->setAttribute ("placement", "above");
            direction->createNewChildElement ("direction-type")->createNewChildElement ("words")->addTextElement (text);
            return direction;
        }

        void addAttributes (juce::XmlElement& measure, int divisions, int numerator, int denominator)
        {
            auto* attributes = measure.createNewChildElement ("attributes");
            attributes->createNewChildElement ("divisions")->addTextElement (juce::String (divisions));
            attributes->createNewChildElement ("key")->createNewChildElement ("fifths")->addTextElement ("0");
            auto* time = attributes->createNewChildElement ("time");
            time->createNewChildElement ("beats")->addTextElement (juce::String (numerator));
            time->createNewChildElement ("beat-type")->addTextElement (juce::String (denominator));
            auto* clef = attributes->createNewChildElement ("clef");
            clef->createNewChildElement ("sign")->addTextElement ("G");
            clef->createNewChildElement ("line")->addTextElement ("2");
        }

        std::unique_ptr<juce::XmlElement> scoreHeader()
        {
            auto score = std::make_unique<juce::XmlElement> ("score-partwise");
            score->setAttribute ("version", "4.0");
            score->createNewChildElement ("identification")->createNewChildElement ("encoding")
                 ->createNewChildElement ("software")->addTextElement ("Quillane");

            auto* part = score->createNewChildElement ("part-list")->createNewChildElement ("score-part");
            part->setAttribute ("id", "P1");
            part->createNewChildElement ("part-name")->addTextElement ("Chords");
            auto* instrument = part->createNewChildElement ("score-instrument");
            instrument->setAttribute ("id", "P1-I1");
            instrument->createNewChildElement ("instrument-name")->addTextElement ("Chords");
            return score;
        }
    }

    std::unique_ptr<juce::XmlElement> harmonyElement (const juce::String& chordText)
    {
        return MusicXmlHarmony::fromSymbol (chordText);
    }

    int divisionsFor (const std::vector<Note>& preparedNotes, int timeSigDenominator)
    {
        // A bar must be a whole number of divisions too.
        const auto coarsest = std::max (1, timeSigDenominator / 4);

        for (auto divisions = coarsest; divisions <= std::max (coarsest, readableDivisions); divisions *= 2)
        {
            const auto allOnGrid = std::all_of (preparedNotes.begin(), preparedNotes.end(), [divisions] (const Note& n)
            {
                const auto scaled = n.ppq * divisions;
                return std::abs (scaled - std::round (scaled)) <= 1.0e-6;
            });

            if (allOnGrid)
                return divisions;
        }

        return fineDivisions;
    }

    std::unique_ptr<juce::XmlElement> score (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport)
    {
        const auto [numerator, denominator] = Interchange::writableSignature (transport);
        const auto divisions = divisionsFor (preparedNotes, denominator);
        const auto barLength = numerator * 4 * divisions / denominator;
        const auto readableStep = std::max (1, divisions / readableDivisions);

        const auto divisionOf = [divisions] (const Note& n) { return (juce::int64) std::llround (n.ppq * divisions); };
        const auto barCount = preparedNotes.empty() ? 1 : divisionOf (preparedNotes.back()) / barLength + 1;

        auto score = scoreHeader();
        auto* part = score->createNewChildElement ("part");
        part->setAttribute ("id", "P1");
        auto next = preparedNotes.begin();

        for (juce::int64 bar = 0; bar < barCount; ++bar)
        {
            auto* measure = part->createNewChildElement ("measure");
            measure->setAttribute ("number", juce::String (bar + 1));

            if (bar == 0)
            {
                addAttributes (*measure, divisions, numerator, denominator);
                addTempo (*measure, Interchange::writableTempo (transport));
            }

            int position = 0;

            for (; next != preparedNotes.end() && divisionOf (*next) / barLength == bar; ++next)
            {
                // An item between the readable positions stands at the one before it, the
                // rest in its offset: the rests stay readable and the position exact, and a
                // program that rounds the offset away keeps the item within its 32nd note.
                const auto itemPosition = (int) (divisionOf (*next) % barLength);
                const auto readable = itemPosition / readableStep * readableStep;
                addRests (*measure, position, readable, barLength, divisions);
                position = readable;

                auto* item = next->chord ? harmonyElement (next->text).release() : wordsDirection (next->text).release();
                measure->addChildElement (item);

                if (itemPosition != readable)
                    item->createNewChildElement ("offset")->addTextElement (juce::String (itemPosition - readable));
            }

            addRests (*measure, position, barLength, barLength, divisions);
        }

        return score;
    }

    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file)
    {
        if (const auto problem = Interchange::prepareForExport (notes); problem.isNotEmpty())
            return juce::Result::fail (Interchange::fileNamed (file) + " was not written: " + problem + ".");

        juce::XmlElement::TextFormat format;
        format.dtd = "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                     "\"http://www.musicxml.org/dtds/partwise.dtd\">";

        juce::MemoryOutputStream out;
        score (notes, transport)->writeTo (out, format);
        return Interchange::writeFile (file, out.getMemoryBlock());
    }
}
