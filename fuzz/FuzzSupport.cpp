/*
 * Predicts what a restore must yield, compares it with what the processor holds, and turns fuzzer
 * input into awkward texts and numbers. restoreAndCheck drives the comparison:
 * expectedAfterRestore applies the refusal rules and unwraps the blob, expectedNotes reads the
 * document, and notesOf and saveOf take the processor's answers. The saved blob then goes through
 * a second processor to test the round trip. A mismatch ends in fail, which does not return.
 * Values come from the input bytes alone, so the same input replays the same case.
 */
#include "FuzzSupport.h"

#include "exchange/GuardedXml.h"
#include "exchange/Interchange.h"
#include "plugin/SavedState.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Fuzz
{
    void fail (const char* what)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }

    juce::String describe (const std::vector<Note>& notes)
    {
        juce::String text;

        // The hex of the UTF-8 bytes tells apart texts that look alike when printed, such as a
        // plain space and 0xa0.
        for (const auto& n : notes)
            text << juce::String (n.ppq, 17) << (n.chord ? " chord " : " note ") << n.text.quoted()
                 << " " << juce::String::toHexString (n.text.toRawUTF8(), (int) n.text.getNumBytesAsUTF8()) << "\n";

        return text;
    }

    bool readsAsTrue (const juce::String& value)
    {
        auto p = value.getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        // Only the first character after leading whitespace decides: " yes" and "Y2" are true,
        // "on" and "2" are false. An empty value stops at its terminator and is false.
        const auto c = *p;
        return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
    }

    std::vector<Note> expectedNotes (const juce::XmlElement& root)
    {
        std::vector<Note> notes;

        for (int i = 0; i < root.getNumChildElements(); ++i)
        {
            const auto* child = root.getChildElement (i);

            // The comparison is case-sensitive, so "note" and "Notes" are skipped, as are text
            // children, whose tag name is empty.
            if (child->getTagName().compare ("Note") != 0)
                continue;

            // A Note without a position is kept at 0, not dropped.
            const auto ppq = child->hasAttribute ("ppq") ? child->getStringAttribute ("ppq").getDoubleValue() : 0.0;

            if (! std::isfinite (ppq))
                continue;

            const auto chord = child->hasAttribute ("chord") && readsAsTrue (child->getStringAttribute ("chord"));
            notes.push_back ({ ppq, child->getStringAttribute ("text"), chord });
        }

        return notes;
    }

    // The order matters: the bytes must pass as UTF-8 before a String is made of them, and the
    // text must pass GuardedXml before the framework parses it. Blobs of 8 bytes or fewer skip
    // both tests and do not unwrap.
    std::vector<Note> expectedAfterRestore (const void* data, size_t size, const std::vector<Note>& before)
    {
        // Text that is not well-formed UTF-8 is not XML; the framework's parser
        // must not even see it.
        if (size > 8)
        {
            juce::int32 length = 0;
            std::memcpy (&length, static_cast<const char*> (data) + 4, sizeof (length));

            // The stated length is capped by the bytes present: a 20-byte blob that claims 1000 is
            // checked over 12 bytes.
            if (length > 0 && ! SavedState::isWellFormedUtf8 (static_cast<const char*> (data) + 8,
                                                              std::min (size - 8, (size_t) length)))
                return before;
        }

        // Nor may a text that GuardedXml refuses: entities, a document type, deep nesting.
        if (size > 8)
        {
            juce::int32 length = 0;
            std::memcpy (&length, static_cast<const char*> (data) + 4, sizeof (length));
            // A negative length becomes 0 before the cast; as a size_t, -1 would be huge and the
            // whole rest of the blob would be taken.
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                      (int) std::min (size - 8, (size_t) std::max (length, 0)));

            if (length > 0 && GuardedXml::check (text, { Interchange::maxFileBytes, false }) != GuardedXml::Problem::none)
                return before;
        }

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        return xml != nullptr ? expectedNotes (*xml) : before;
    }

    std::vector<Note> notesOf (const QuillaneProcessor& p)
    {
        std::vector<Note> copy;
        p.copyNotes (copy);
        return copy;
    }

    juce::MemoryBlock saveOf (QuillaneProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void restoreAndCheck (QuillaneProcessor& p, const void* data, size_t size)
    {
        // Must run before the restore, because the notes held now are the expected result when the
        // blob is refused.
        const auto expected = expectedAfterRestore (data, size, notesOf (p));
        p.setStateInformation (data, (int) size);
        const auto restored = notesOf (p);
        require (restored == expected, "restored notes differ from the document's finite Note children");

        const auto saved = saveOf (p);
        require (saved == saveOf (p), "two saves without a change differ");

        // Positions are saved in the framework's text form of a double, which
        // keeps 16 significant digits: a position may come back as the nearest
        // value of that form, and one that then reads as no finite number is gone.
        std::vector<Note> expectedAgain;

        // Each note is taken by value, so restored keeps its exact positions for the comparison
        // further down. For example, 1.7976931348623157e308 is written as 1.797693134862316e308,
        // which reads back as infinity, so that note is not expected again.
        for (auto note : restored)
        {
            juce::XmlElement element ("Note");
            element.setAttribute ("ppq", note.ppq);
            note.ppq = element.getDoubleAttribute ("ppq");

            if (std::isfinite (note.ppq))
                expectedAgain.push_back (note);
        }

        QuillaneProcessor again;
        // Without this note, a restore that did nothing would pass whenever no notes are expected.
        again.addNote ("stale", true, 7.0);
        again.setStateInformation (saved.getData(), (int) saved.getSize());

        if (notesOf (again) != expectedAgain)
        {
            std::fprintf (stderr, "restored:\n%s\nsaved and restored again:\n%s\n", describe (restored).toRawUTF8(),
                          describe (notesOf (again)).toRawUTF8());
            fail ("a save of the restored notes restores to other notes");
        }

        // Bytes are compared only if every position survived the text form; a rounded position may
        // be written differently.
        if (expectedAgain == restored)
            require (saveOf (again) == saved, "a save, restored and saved again, changed its bytes");
    }

    juce::String consumeText (FuzzedDataProvider& in, size_t maxLength)
    {
        static const juce::juce_wchar interesting[] = { '<', '>', '&', '"', '\'', ' ', '\t', '\n', '\r', ']', '(', ')',
                                                  0x7f, 0xa0, 0xfeff, 0x2028, 0xfffd, 0xffff, 0x1f3b5, 0x10ffff };
        juce::String text;
        // Counts code points, not bytes: 24 of them can take 96 bytes in UTF-8. The loop also ends
        // when the input runs out, or the rest would fill up with spaces.
        const auto length = in.ConsumeIntegralInRange<size_t> (0, maxLength);

        for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i)
        {
            juce::juce_wchar c = 0;

            switch (in.ConsumeIntegralInRange (0, 3))
            {
                case 0:  c = (juce::juce_wchar) in.ConsumeIntegralInRange (0x20, 0x7e); break;
                case 1:  c = in.PickValueInArray (interesting); break;
                // Starts at 1 because a null character would end the string.
                case 2:  c = (juce::juce_wchar) in.ConsumeIntegralInRange (1, 0x1f); break;
                // The only case that can give a surrogate, such as 0xd83d, which is replaced
                // below.
                default: c = (juce::juce_wchar) in.ConsumeIntegralInRange (0x80, 0x10ffff); break;
            }

            if (c >= 0xd800 && c <= 0xdfff) // surrogates are not characters
                c = 0xfffd;

            text += juce::String::charToString (c);
        }

        return text;
    }

    double consumeNastyDouble (FuzzedDataProvider& in)
    {
        // 9007199254740993.0 has no exact double and is stored as 9007199254740992; the last two
        // values lie just outside the range of a 32-bit int.
        static const double nasty[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 4.0, 1.0e-300, 4.9e-324, -4.9e-324,
                                        1.0e15, 1.0e300, -1.0e300, std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        9007199254740993.0, 2147483648.0, -2147483649.0 };

        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:  return in.PickValueInArray (nasty);
            case 1:  return in.ConsumeFloatingPoint<double>();
            // Eighths from -125 to 12500, which a double holds exactly.
            case 2:  return (double) in.ConsumeIntegralInRange (-1000, 100000) / 8.0;
            default:
            {
                double d = 0.0;
                // May return fewer than 8 bytes near the end of the input. Only those are copied
                // and the others stay 0 from the initial value, so d is fully defined. Any bit
                // pattern can result, including NaNs and subnormals.
                const auto bytes = in.ConsumeBytes<uint8_t> (sizeof (d));

                if (! bytes.empty())
                    std::memcpy (&d, bytes.data(), bytes.size());

                return d;
            }
        }
    }
}

// The editor needs the framework's message manager and fonts, as in a host.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: at exit the framework's own statics may already be gone.
    static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    // The static pointer keeps the object reachable, so a leak checker does not report it.
    juce::ignoreUnused (gui);
    return 0;
}
