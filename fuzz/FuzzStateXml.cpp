// Builds a state document from the input, wraps it the way the framework does,
// and restores it. The document is made mostly of near misses: tags that are
// almost "Note", Notes nested too deep, positions that are no finite number,
// odd boolean spellings and texts full of markup. Besides the checks of every
// restore, the notes must be the ones the document was built to hold.
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>

namespace
{
    struct Built
    {
        std::unique_ptr<juce::XmlElement> root;
        std::vector<Note> notes; ///< what the document was built to hold
    };

    juce::String consumePpqText (FuzzedDataProvider& in)
    {
        static const char* const spellings[] = { "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "1e308", "4.9e-324",
                                                 "-0", "", " 3", "3abc", "0x10", "+5", ".5", "5.", "1e", "--1",
                                                 "1,5", "  -2.25  ", "12345678901234567890", "1e-400" };
        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return juce::String (Fuzz::consumeNastyDouble (in));
            case 1:  return juce::String (Fuzz::consumeNastyDouble (in), in.ConsumeIntegralInRange (0, 20));
            case 2:  return in.PickValueInArray (spellings);
            default: return Fuzz::consumeText (in, 12);
        }
    }

    Built build (FuzzedDataProvider& in)
    {
        static const char* const roots[] = { "QuillaneState", "Other", "S", "Note", "state" };
        static const char* const nearMisses[] = { "note", "NOTE", "Notes", "Note_", "N", "NoteX", "Not" };
        static const char* const chordSpellings[] = { "0", "1", "true", "false", "yes", "no", " yes", "T", "y",
                                                      "", "Y2", "\t1", "on", "2" };
        Built built;
        built.root = std::make_unique<juce::XmlElement> (in.PickValueInArray (roots));

        const auto children = in.ConsumeIntegralInRange (0, 24);
        juce::StringArray texts;

        for (int i = 0; i < children && in.remaining_bytes() > 0; ++i)
        {
            const auto kind = in.ConsumeIntegralInRange (0, 5);

            if (kind == 4)
            {
                texts.add (Fuzz::consumeText (in, 8));
                continue;
            }

            auto* parent = built.root.get();

            if (kind == 3) // a Note below another element is not one of the notes
                parent = parent->createNewChildElement ("Group");

            auto* element = parent->createNewChildElement (kind == 2 ? juce::String (in.PickValueInArray (nearMisses))
                                                                     : juce::String ("Note"));
            Note note;

            if (in.ConsumeBool())
            {
                const auto ppq = consumePpqText (in);
                element->setAttribute (in.ConsumeIntegralInRange (0, 9) == 0 ? "PPQ" : "ppq", ppq);

                if (element->hasAttribute ("ppq"))
                    note.ppq = ppq.getDoubleValue();
            }

            if (in.ConsumeBool())
            {
                note.text = Fuzz::consumeText (in, in.ConsumeBool() ? 16 : 300);
                element->setAttribute ("text", note.text);
            }

            if (in.ConsumeBool())
            {
                const auto chord = in.ConsumeBool() ? juce::String (in.PickValueInArray (chordSpellings))
                                                    : Fuzz::consumeText (in, 4);
                element->setAttribute ("chord", chord);
                note.chord = Fuzz::readsAsTrue (chord);
            }

            if (in.ConsumeIntegralInRange (0, 7) == 0)
                element->createNewChildElement ("Note")->setAttribute ("ppq", 1.0);

            if (kind != 2 && kind != 3 && std::isfinite (note.ppq))
                built.notes.push_back (note);
        }

        // Text goes after the elements: the framework's single-line writer cannot
        // write an element with children that follows text (it streams a null
        // line break), and the plug-in never writes text of its own.
        for (const auto& text : texts)
            built.root->addTextElement (text);

        return built;
    }

    enum class Wrapping { exact, withHeader, truncated, lengthChanged, byteChanged };

    juce::MemoryBlock wrap (const juce::XmlElement& root, Wrapping how, FuzzedDataProvider& in)
    {
        juce::MemoryBlock blob;

        if (how == Wrapping::withHeader)
        {
            // Another writer of the same wrapping: an XML header and line breaks.
            const auto text = root.toString();
            juce::MemoryOutputStream out (blob, false);
            out.writeInt (0x21324356);
            out.writeInt ((int) text.getNumBytesAsUTF8());
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.writeByte (0);
            return blob;
        }

        juce::AudioProcessor::copyXmlToBinary (root, blob);
        auto* bytes = static_cast<uint8_t*> (blob.getData());

        if (how == Wrapping::truncated)
            blob.setSize (in.ConsumeIntegralInRange<size_t> (0, blob.getSize()));
        else if (how == Wrapping::lengthChanged)
        {
            const auto length = in.ConsumeIntegral<int32_t>();
            blob.copyFrom (&length, 4, sizeof (length));
        }
        else if (how == Wrapping::byteChanged)
            bytes[in.ConsumeIntegralInRange<size_t> (0, blob.getSize() - 1)] ^= (uint8_t) in.ConsumeIntegralInRange (1, 255);

        return blob;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto how = in.PickValueInArray ({ Wrapping::exact, Wrapping::exact, Wrapping::exact, Wrapping::withHeader,
                                            Wrapping::truncated, Wrapping::lengthChanged, Wrapping::byteChanged });
    auto built = build (in);
    const auto blob = wrap (*built.root, how, in);

    QuillaneProcessor p;
    p.addNote ("before", false, 1.5);
    p.addNote ("Am7", true, -2.0);

    Fuzz::restoreAndCheck (p, blob.getData(), blob.getSize());

    if ((how == Wrapping::exact || how == Wrapping::withHeader) && Fuzz::notesOf (p) != built.notes)
    {
        std::fprintf (stderr, "document:\n%s\nbuilt with:\n%s\nrestored:\n%s\n", built.root->toString().toRawUTF8(),
                      Fuzz::describe (built.notes).toRawUTF8(), Fuzz::describe (Fuzz::notesOf (p)).toRawUTF8());
        Fuzz::fail ("an intact blob did not restore the notes it was built with");
    }

    return 0;
}
