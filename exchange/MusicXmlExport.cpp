#include "MusicXmlExport.h"

#include "MusicXmlKinds.h"
#include "music/ChordSymbol.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <optional>

namespace MusicXmlExport
{
    namespace
    {
        constexpr int maxDivisions = 64;

        /** A note name as MusicXML spells it: a step letter and a number of sharps (+) or flats (-). */
        struct Spelling
        {
            juce::juce_wchar step = 'C';
            int alter = 0;

            int pitchClass() const
            {
                static constexpr int naturals[] = { 9, 11, 0, 2, 4, 5, 7 };   // A to G
                return ((naturals[step - 'A'] + alter) % 12 + 12) % 12;
            }
        };

        /** The letter and accidentals at the start of text, if it starts with A to G. */
        std::optional<Spelling> leadingName (const juce::String& text, int& length)
        {
            auto p = text.getCharPointer();
            const auto letter = *p;

            if (letter < 'A' || letter > 'G')
                return {};

            Spelling spelling { letter, 0 };
            length = 1;

            constexpr juce::juce_wchar sharpSign = 0x266f, flatSign = 0x266d;

            for (++p; *p == '#' || *p == 'b' || *p == sharpSign || *p == flatSign; ++p, ++length)
                spelling.alter += *p == '#' || *p == sharpSign ? 1 : -1;

            return spelling;
        }

        /** The spelling the user wrote when it names the model's pitch class, else the model's own. */
        Spelling spellingOf (int pitchClass, const juce::String& written)
        {
            int length = 0;

            if (const auto spelling = leadingName (written, length); spelling && spelling->pitchClass() == pitchClass)
                return *spelling;

            const auto name = ChordSymbol::spell (pitchClass, false);
            return *leadingName (name, length);
        }

        void addNoteName (juce::XmlElement& parent, const juce::String& prefix, const Spelling& spelling)
        {
            auto* element = parent.createNewChildElement (prefix);
            element->createNewChildElement (prefix + "-step")->addTextElement (juce::String::charToString (spelling.step));

            if (spelling.alter != 0)
                element->createNewChildElement (prefix + "-alter")->addTextElement (juce::String (spelling.alter));
        }

        /** A root that is shown as nothing: MusicXML requires a root even where a chord has none. */
        void addHiddenRoot (juce::XmlElement& harmony)
        {
            auto* step = harmony.createNewChildElement ("root")->createNewChildElement ("root-step");
            step->setAttribute ("text", "");
            step->addTextElement ("C");
        }

        void addKind (juce::XmlElement& harmony, const juce::String& value, const juce::String& text)
        {
            auto* kind = harmony.createNewChildElement ("kind");
            kind->setAttribute ("text", text);
            kind->addTextElement (value);
        }

        using ToneSet = std::bitset<12>;

        ToneSet toneSetOf (const std::vector<int>& intervals)
        {
            ToneSet tones;

            for (const auto interval : intervals)
                tones.set ((size_t) (interval % 12));

            return tones;
        }

        struct KindTones
        {
            const MusicXmlKinds::Kind* kind;
            ToneSet tones;
        };

        /** Each kind's tones as the chord model reads its written suffix, so that a
            chord the user typed as a kind's suffix matches that kind exactly. */
        const std::vector<KindTones>& kindTones()
        {
            static const auto table = []
            {
                std::vector<KindTones> result;

                for (const auto& kind : MusicXmlKinds::all)
                    if (const auto symbol = ChordSymbol::parse (juce::String ("C") + kind.written); symbol && ! symbol->noChord)
                        result.push_back ({ &kind, toneSetOf (symbol->intervals) });

                return result;
            }();

            return table;
        }

        struct Degree
        {
            int value, alter;
            const char* type;
        };

        /** What a tone beyond the kind adds, as a degree above the root. A tritone or
            minor sixth beside a perfect fifth is the sharp 11th or flat 13th, without one
            the flat or sharp fifth. */
        Degree addedDegree (int interval, const ToneSet& tones)
        {
            switch (interval)
            {
                case 1:  return { 9, -1, "add" };
                case 2:  return { 9, 0, "add" };
                case 3:  return { 9, 1, "add" };
                case 4:  return { 3, 0, "add" };
                case 5:  return { 11, 0, "add" };
                case 6:  return tones[7] ? Degree { 11, 1, "add" } : Degree { 5, -1, "add" };
                case 8:  return tones[7] ? Degree { 13, -1, "add" } : Degree { 5, 1, "add" };
                case 9:  return { 13, 0, "add" };
                case 10: return { 7, 0, "add" };
                default: return { 7, 1, "add" };
            }
        }

        /** The degree a missing tone of the kind leaves out. */
        Degree subtractedDegree (int interval, const ToneSet& kindTones)
        {
            static constexpr int degrees[] = { 1, 9, 9, 3, 3, 11, 5, 5, 5, 13, 7, 7 };
            const bool diminishedSeventh = interval == 9 && kindTones[3] && kindTones[6];
            return { diminishedSeventh ? 7 : degrees[interval], 0, "subtract" };
        }

        /** The degrees that turn the kind's tones into the chord's. */
        std::vector<Degree> degreesFrom (const ToneSet& kind, const ToneSet& chord)
        {
            auto extra = chord & ~kind, missing = kind & ~chord;
            std::vector<Degree> degrees;

            // A kind whose fifth the chord moves by a semitone: an altered fifth, not a subtraction and an addition.
            if (missing[7])
            {
                for (const auto& [interval, alter] : { std::pair { 6, -1 }, std::pair { 8, 1 } })
                {
                    if (extra[(size_t) interval])
                    {
                        degrees.push_back ({ 5, alter, "alter" });
                        extra.reset ((size_t) interval);
                        missing.reset (7);
                        break;
                    }
                }
            }

            for (int interval = 1; interval < 12; ++interval)
            {
                if (missing[(size_t) interval])
                    degrees.push_back (subtractedDegree (interval, kind));

                if (extra[(size_t) interval])
                    degrees.push_back (addedDegree (interval, chord));
            }

            std::stable_sort (degrees.begin(), degrees.end(), [] (const Degree& a, const Degree& b) { return a.value < b.value; });
            return degrees;
        }

        void addDegrees (juce::XmlElement& harmony, const std::vector<Degree>& degrees)
        {
            for (const auto& degree : degrees)
            {
                auto* element = harmony.createNewChildElement ("degree");
                element->createNewChildElement ("degree-value")->addTextElement (juce::String (degree.value));
                element->createNewChildElement ("degree-alter")->addTextElement (juce::String (degree.alter));
                element->createNewChildElement ("degree-type")->addTextElement (degree.type);
            }
        }

        /** The chord as written, for a symbol the model does not read: a leading note
            name as the root and the rest as the kind's text, or all of it as the text. */
        void addUnreadChord (juce::XmlElement& harmony, const juce::String& text)
        {
            int length = 0;

            if (const auto root = leadingName (text, length))
            {
                addNoteName (harmony, "root", *root);
                addKind (harmony, "other", text.substring (length));
            }
            else
            {
                addHiddenRoot (harmony);
                addKind (harmony, "other", text);
            }
        }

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
                for (int index = 0;; ++index)
                {
                    const auto length = 4 * divisions >> index;

                    if (length <= end - position && position % length == 0)
                    {
                        addRest (measure, length, restTypes[index]);
                        position += length;
                        break;
                    }
                }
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

        void addWords (juce::XmlElement& measure, const juce::String& text)
        {
            auto* direction = measure.createNewChildElement ("direction");
            direction->setAttribute ("placement", "above");
            direction->createNewChildElement ("direction-type")->createNewChildElement ("words")->addTextElement (text);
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
        auto harmony = std::make_unique<juce::XmlElement> ("harmony");
        const auto text = chordText.trim();
        const auto symbol = ChordSymbol::parse (text);

        if (! symbol)
        {
            addUnreadChord (*harmony, text);
            return harmony;
        }

        if (symbol->noChord)
        {
            addHiddenRoot (*harmony);
            addKind (*harmony, "none", text);
            return harmony;
        }

        addNoteName (*harmony, "root", spellingOf (symbol->root, text));

        const auto chordTones = toneSetOf (symbol->intervals);
        const KindTones* best = nullptr;
        std::vector<Degree> bestDegrees;

        // The kind that needs the fewest degrees, and of those the fewest left-out ones:
        // C7sus4 is a suspended fourth with a seventh, not an eleventh without its ninth.
        const auto cost = [] (const std::vector<Degree>& degrees)
        {
            const auto subtracted = std::count_if (degrees.begin(), degrees.end(), [] (const Degree& d)
                                                   { return std::strcmp (d.type, "subtract") == 0; });
            return std::pair { degrees.size(), subtracted };
        };

        for (const auto& candidate : kindTones())
        {
            auto degrees = degreesFrom (candidate.tones, chordTones);

            if (best == nullptr || cost (degrees) < cost (bestDegrees))
            {
                best = &candidate;
                bestDegrees = std::move (degrees);
            }
        }

        addKind (*harmony, best != nullptr ? best->kind->value : "other", symbol->quality);

        if (symbol->hasSlashBass)
            addNoteName (*harmony, "bass", spellingOf (symbol->bass, text.fromLastOccurrenceOf ("/", false, false).trim()));

        addDegrees (*harmony, bestDegrees);
        return harmony;
    }

    int divisionsFor (const std::vector<Note>& preparedNotes, int timeSigDenominator)
    {
        // A bar must be a whole number of divisions too.
        auto divisions = std::max (1, timeSigDenominator / 4);

        for (; divisions < maxDivisions; divisions *= 2)
        {
            const auto allOnGrid = std::all_of (preparedNotes.begin(), preparedNotes.end(), [divisions] (const Note& n)
            {
                const auto scaled = n.ppq * divisions;
                return std::abs (scaled - std::round (scaled)) <= 1.0e-6;
            });

            if (allOnGrid)
                break;
        }

        return divisions;
    }

    std::unique_ptr<juce::XmlElement> score (const std::vector<Note>& preparedNotes, const TransportSnapshot& transport)
    {
        const auto [numerator, denominator] = Interchange::writableSignature (transport);
        const auto divisions = divisionsFor (preparedNotes, denominator);
        const auto barLength = numerator * 4 * divisions / denominator;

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
                const auto itemPosition = (int) (divisionOf (*next) % barLength);
                addRests (*measure, position, itemPosition, barLength, divisions);
                position = itemPosition;

                if (next->chord)
                    measure->addChildElement (harmonyElement (next->text).release());
                else
                    addWords (*measure, next->text);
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
