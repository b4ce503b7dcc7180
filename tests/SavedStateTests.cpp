/*
 * Checks how a note list and its key become a binary blob and come back. Bytes from
 * SavedState::writeBlob are compared with what JUCE's copyXmlToBinary makes of the XML tree built
 * from the same notes, so the direct writer must match the framework byte for byte. Restores run
 * through a QuillaneProcessor that usually holds other notes or another key first, which tells a
 * replaced state from an untouched one. WrittenStateReader is held to JUCE's own parser: it may
 * decline a text, but what it does read must agree. The random inputs use fixed seeds, so a
 * failing case comes back on the next run.
 */
#include "TestHelpers.h"
#include "plugin/SavedState.h"
#include "plugin/WrittenStateReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // The positions are out of order on purpose for these tests: a list equal to this one after a
    // restore was neither sorted nor regrouped. 1/3 has no finite decimal form, so it comes back
    // equal only if enough digits are written. The literal "Br\xc3\xbc" "cke" is split because a
    // hex escape takes in every hex digit that follows, and the c of "cke" is one.
    const std::vector<Note> fixture { { 0.0, "Intro <&> \"quoted\" 'x'", false },
                                      { 2.5, "G#dim", true },
                                      { -2.0, juce::String::fromUTF8 ("Br\xc3\xbc" "cke \xe2\x99\xaf"), false },
                                      { 1.0 / 3.0, "", true } };

    // Appends through addNote, so notes already in p stay in front. The argument order (text,
    // chord, position) differs from the field order of Note (position, text, chord).
    void fill (QuillaneProcessor& p, const std::vector<Note>& notes)
    {
        for (const auto& n : notes)
            p.addNote (n.text, n.chord, n.ppq);
    }
}

TEST (SavedState, RoundTripKeepsNotesOrderTextsAndKinds)
{
    QuillaneProcessor source, target;
    fill (source, fixture);
    // This note must be gone afterwards: a restore that appended would leave it at the front and
    // fail the comparison.
    target.addNote ("old", false, 1.0);

    restore (target, saveOf (source));
    EXPECT_EQ (notesOf (target), fixture);
}

TEST (SavedState, AnEmptyStateEmptiesAFullList)
{
    // A readable document without notes is a valid state and clears the list, unlike an unreadable
    // blob, which leaves the list as it was.
    QuillaneProcessor empty, target;
    fill (target, fixture);
    restore (target, saveOf (empty));
    EXPECT_TRUE (notesOf (target).empty());
}

TEST (SavedState, WritesTheDocumentTheHostKeeps)
{
    QuillaneProcessor p;
    p.addNote ("A&B", true, 4.0);
    p.addNote ("x", false, 2.5);
    const auto block = saveOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // Pins the stored form: attributes in the order ppq, text, chord, the flag as 1 or 0, the
    // ampersand escaped, and the notes in list order, with 4.0 ahead of 2.5.
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<QuillaneState><Note ppq=\"4.0\" text=\"A&amp;B\" chord=\"1\"/><Note ppq=\"2.5\" text=\"x\" chord=\"0\"/></QuillaneState>");
}

TEST (SavedState, TheBlobIsTheFrameworksWrappingOfTheDocument)
{
    juce::Random rng (2024);
    // Mixes characters that XML must escape, control characters, and code points that take two,
    // three and four bytes in UTF-8 (0xe9, 0x266f, 0x1f3b5), so that escaping and encoding meet in
    // arbitrary neighbourhoods.
    const juce::juce_wchar alphabet[] = { 'a', 'Z', '0', ' ', '&', '<', '>', '"', '\'', '\\', '\t', '\n', '\r', 1, 127,
                                          0xe9, 0x266f, 0x1f3b5, '{', '~', '#', ';', '`', '^' };

    for (int round = 0; round < 200; ++round)
    {
        std::vector<Note> notes;
        // The countdown draws its length once: nextInt (5) yields 0 to 4, so some rounds have an
        // empty list. The texts below have 0 to 11 characters in the same way.
        for (int i = rng.nextInt (5); --i >= 0;)
        {
            juce::String text;
            for (int c = rng.nextInt (12); --c >= 0;)
                text += juce::String::charToString (alphabet[rng.nextInt ((int) std::size (alphabet))]);
            const double positions[] = { 0.0, -2.0, 1.0 / 3.0, 1e300, -1e-300, rng.nextDouble() * 1e6, 4.0 };
            notes.push_back ({ positions[rng.nextInt ((int) std::size (positions))], text, rng.nextBool() });
        }

        juce::MemoryBlock expected, actual;
        juce::AudioProcessor::copyXmlToBinary (*SavedState::notesToXml (notes), expected);
        SavedState::writeBlob (notes, actual);
        // Compares whole blocks, so the header, the length field and the closing zero count as
        // much as the text. ASSERT stops at the first differing round instead of reporting up to
        // 200.
        ASSERT_EQ (actual, expected) << "round " << round;
    }
}

TEST (SavedState, ReadsDocumentsAsTheyCome)
{
    struct Case { const char* xml; std::vector<Note> expected; };
    // The cases fix the reader's tolerance. The root may have any name, but only its direct
    // children named exactly Note count, so the lower-case note and the one inside Group are
    // passed over. Missing attributes become 0.0, an empty text and false. A chord value of "true"
    // or " yes" is true, "0" and "no" are false. A position that is not finite drops its note
    // alone: 1e999 overflows to infinity, while the note at 1 in the same document is kept.
    const Case cases[] = {
        { "<QuillaneState><Note/></QuillaneState>", { { 0.0, "", false } } },
        { "<Other><Note ppq='3' text='a'/><Extra/><note ppq='1'/><Group><Note ppq='9'/></Group></Other>", { { 3.0, "a", false } } },
        { "<S><Note ppq='-2' chord='true'/><Note chord=' yes'/><Note chord='0'/><Note chord='no'/></S>",
          { { -2.0, "", true }, { 0.0, "", true }, { 0.0, "", false }, { 0.0, "", false } } },
        { "<S><Note ppq='nan' text='a'/><Note ppq='inf' text='b'/><Note ppq='1e999' text='c'/><Note ppq='-1e999'/><Note ppq='1' text='d'/></S>",
          { { 1.0, "d", false } } },
        { "<S/>", {} },
    };

    for (const auto& c : cases)
    {
        QuillaneProcessor p;
        p.addNote ("before", false, 1.0);
        restore (p, wrapXml (c.xml));
        EXPECT_EQ (notesOf (p), c.expected) << c.xml;
    }
}

TEST (SavedState, UnreadableBlobsLeaveTheNotesUntouched)
{
    QuillaneProcessor p;
    fill (p, fixture);

    const auto good = saveOf (p);
    // Keeps the intact header in front of half the data, so the length it declares is greater than
    // the number of bytes that follow.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock random (4096);
    juce::Random rng (42);
    rng.fillBitsRandomly (random.getData(), random.getSize());
    const juce::String plainXml ("<QuillaneState><Note ppq='1'/></QuillaneState>");
    // Eight bytes are just the magic number and the length, with no text behind them.
    juce::MemoryBlock header (good.getData(), 8);
    // 64 MiB of zeros. The cast comes before the shift, so the size is computed as size_t, and the
    // zeroed start does not match the magic number.
    juce::MemoryBlock huge ((size_t) 64 << 20, true);

    for (const auto* blob : { &truncated, &random, &header, &huge })
        restore (p, *blob);

    // These three calls go to setStateInformation directly because a MemoryBlock cannot express a
    // null pointer with size zero or a negative size. The first passes readable XML without the
    // binary header, which must not be accepted as a state.
    p.setStateInformation (plainXml.toRawUTF8(), (int) plainXml.getNumBytesAsUTF8());
    p.setStateInformation (nullptr, 0);
    // The data is good and only the size is wrong. Converted to an unsigned type, -5 would become
    // an enormous length, so the sign has to be looked at first.
    p.setStateInformation (good.getData(), -5);

    EXPECT_EQ (notesOf (p), fixture);
}

TEST (SavedState, HostileBlobsLeaveTheNotesUntouched)
{
    // The framework's wrapping of a text that its parser must never see.
    const auto blobOf = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The length counts the text alone, while the write below also copies the terminating
        // zero. A text of 10 bytes gives a length of 10 and a blob of 4 + 4 + 11 = 19 bytes.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return out.getMemoryBlock();
    };

    // The note refers to the entity a, so a parser that honoured the declarations below would have
    // to expand it.
    const juce::String notes = "<QuillaneState><Note ppq=\"1\" text=\"&a;\"/></QuillaneState>";
    // Three texts carry a DOCTYPE, the last of them with no entity at all, so the declaration
    // itself is enough for refusal. The other two hold 100000 opening tags, each one level deeper
    // for a recursive parser. In the final text a lone quote follows an unquoted value: a depth
    // check that simply skips quoted runs would pass over all those tags.
    const juce::String texts[] = {
        "<!DOCTYPE QuillaneState [<!ENTITY a \"x&a;\">]>" + notes,   // expands itself until the stack overflows
        "<!DOCTYPE QuillaneState [<!ENTITY a SYSTEM \"file:///etc/passwd\">]>" + notes,
        "<!DOCTYPE QuillaneState>" + notes,
        "<QuillaneState>" + juce::String::repeatedString ("<Note>", 100000),
        "<QuillaneState><Note x=b '>" + juce::String::repeatedString ("<Note>", 100000) + "'/></QuillaneState>",
    };

    // One processor serves all the texts, so its notes must survive each refusal in turn.
    QuillaneProcessor p;
    fill (p, fixture);

    for (const auto& text : texts)
    {
        restore (p, blobOf (text));
        // Only the first 80 characters go into the message, as some texts are over 600000
        // characters long.
        EXPECT_EQ (notesOf (p), fixture) << text.substring (0, 80);
    }

    // The same wrapping of a good text restores.
    restore (p, blobOf (notes.replace ("&a;", "&amp;&#233;")));
    // Shows that the refusals above come from the texts and not from the wrapping. The entity
    // &amp; becomes an ampersand and &#233; becomes U+00E9, the bytes c3 a9. The missing chord
    // attribute reads as false.
    EXPECT_EQ (notesOf (p), (std::vector<Note> { { 1.0, juce::String::fromUTF8 ("&\xc3\xa9"), false } }));
}

namespace
{
    /** The blob as the framework wraps a text: magic, length, the text and its zero. */
    juce::MemoryBlock blobOfText (const char* text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text) + 1);
        return out.getMemoryBlock();
    }
}

TEST (SavedState, WithoutASetKeyTheBytesAreAsTheyHaveAlwaysBeen)
{
    // The expected bytes are spelled out here instead of being taken from the framework, so a
    // change of format shows even if the writer and the framework changed together. A single
    // space, not a line break, separates the header from the root.
    const auto* const withNotes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState><Note ppq=\"4.0\" text=\"A&amp;B\" "
                                  "chord=\"1\"/><Note ppq=\"2.5\" text=\"x\" chord=\"0\"/></QuillaneState>";
    const auto* const empty = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState/>";

    QuillaneProcessor never, setAndCleared, setAndUndone, emptyCleared;

    for (auto* p : { &never, &setAndCleared, &setAndUndone })
    {
        p->addNote ("A&B", true, 4.0);
        p->addNote ("x", false, 2.5);
    }

    // The key is set after the notes, so in the undo case below the latest step is the key change
    // and both notes must remain. Cleared, undone and never set must all give the same bytes, with
    // no key attribute left behind, not even an empty one.
    setAndCleared.history.setKey (MusicalKey::fromName ("E minor"));
    setAndCleared.history.setKey (std::nullopt);
    setAndUndone.history.setKey (MusicalKey::fromName ("G major"));
    setAndUndone.history.undo();
    emptyCleared.history.setKey (MusicalKey::fromName ("C major"));
    emptyCleared.history.setKey (std::nullopt);

    EXPECT_EQ (saveOf (never), blobOfText (withNotes));
    EXPECT_EQ (saveOf (setAndCleared), blobOfText (withNotes));
    EXPECT_EQ (saveOf (setAndUndone), blobOfText (withNotes));
    EXPECT_EQ (saveOf (emptyCleared), blobOfText (empty));
}

TEST (SavedState, ASetKeyIsSavedOnTheRootAndRestored)
{
    QuillaneProcessor source, target;
    fill (source, fixture);
    source.history.setKey (MusicalKey::fromName ("F# major"));
    // A different key in the target shows that the saved one replaces it.
    target.history.setKey (MusicalKey::fromName ("Bb minor"));

    const auto saved = saveOf (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("key"), "F# major");
    // What an earlier version reads of it: every note, the key passed over.
    EXPECT_EQ (SavedState::notesFromXml (*xml), fixture);

    restore (target, saved);
    EXPECT_EQ (notesOf (target), fixture);
    EXPECT_EQ (target.getSongKey(), MusicalKey::fromName ("F# major"));

    // A project saved without a key restores the found key.
    QuillaneProcessor unkeyed;
    // The target still holds F# major from the restore above, so an absent attribute has to clear
    // the key and not merely leave it alone.
    restore (target, saveOf (unkeyed));
    EXPECT_FALSE (target.getSongKey());

    // Every key, with and without notes, written as the framework would write the document.
    for (int k = 0; k < MusicalKey::numKeys; ++k)
        for (const auto* notes : { &fixture, static_cast<const std::vector<Note>*> (nullptr) })
        {
            // The null entry stands for an empty list, which puts each key on a root without
            // children as well.
            const auto list = notes != nullptr ? *notes : std::vector<Note>();
            juce::MemoryBlock expected, actual;
            juce::AudioProcessor::copyXmlToBinary (*SavedState::notesToXml (list, MusicalKey::fromIndex (k)), expected);
            SavedState::writeBlob (list, actual, MusicalKey::fromIndex (k));
            ASSERT_EQ (actual, expected) << MusicalKey::fromIndex (k).name();
        }
}

TEST (SavedState, AKeyThatIsNotOneRestoresAsFound)
{
    struct Case { const char* xml; std::optional<MusicalKey> key; };
    // Key names and the attribute name are matched strictly: an unknown name, an empty value, a
    // capital K or a key on a note instead of the root all count as no key.
    const Case cases[] = {
        { "<QuillaneState key='Bb minor'><Note ppq='1'/></QuillaneState>", MusicalKey::fromName ("Bb minor") },
        { "<QuillaneState key='H major'><Note ppq='1'/></QuillaneState>",  std::nullopt },
        { "<QuillaneState key=''><Note ppq='1'/></QuillaneState>",         std::nullopt },
        { "<QuillaneState Key='C major'><Note ppq='1'/></QuillaneState>",  std::nullopt },
        { "<QuillaneState><Note ppq='1' key='C major'/></QuillaneState>",  std::nullopt },
    };

    for (const auto& c : cases)
    {
        QuillaneProcessor p;
        // Starts from a key that none of the cases contains, so an empty result means the restore
        // cleared it.
        p.history.setKey (MusicalKey::fromName ("D major"));
        restore (p, wrapXml (c.xml));
        EXPECT_EQ (p.getSongKey(), c.key) << c.xml;
        // A key that cannot be read costs only the key; the note beside it is still restored.
        EXPECT_EQ (notesOf (p), std::vector<Note> ({ { 1.0, "", false } })) << c.xml;
    }
}

TEST (SavedState, Utf8IsCheckedToTheEndOrTheFirstZero)
{
    // Long ASCII runs are checked in words: a fault at every offset of a word must still be seen.
    for (size_t offset = 0; offset < 24; ++offset)
    {
        // In order: a byte that never occurs in UTF-8, a two-byte lead without its continuation, a
        // three-byte sequence cut short, an encoded surrogate (U+D800), and an overlong form of
        // the slash. The letters appended after each are not continuation bytes, so the cut
        // sequences stay incomplete.
        for (const auto* fault : { "\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf" })
        {
            const auto text = std::string (offset, 'a') + fault + std::string (17, 'b');
            EXPECT_FALSE (SavedState::isWellFormedUtf8 (text.data(), text.size())) << offset;
        }

        // Valid sequences of two, three and four bytes in a row. Moving them through 24 offsets
        // makes them straddle the boundaries of eight-byte words, where a check by words could
        // wrongly reject them.
        const auto sound = std::string (offset, 'a') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" + std::string (17, 'b');
        EXPECT_TRUE (SavedState::isWellFormedUtf8 (sound.data(), sound.size())) << offset;

        // What follows a zero byte is not text.
        auto cut = std::string (offset, 'a') + '\0' + "\xff" + std::string (9, 'b');
        // The size passed in still covers the bad byte 0xff, so the check has to stop at the zero
        // by itself.
        EXPECT_TRUE (SavedState::isWellFormedUtf8 (cut.data(), cut.size())) << offset;
    }
}

namespace
{
    /** What the framework reads from a text: its parser, then the list and key of today's readers. */
    std::optional<WrittenStateReader::Contents> frameworkReading (const juce::String& text)
    {
        // A text the parser rejects gives nullopt, which stays distinct from a document that
        // parsed but holds no notes.
        const auto xml = juce::parseXML (text);

        if (xml == nullptr)
            return std::nullopt;

        return WrittenStateReader::Contents { SavedState::notesFromXml (*xml), SavedState::keyFromXml (*xml) };
    }

    juce::String textOf (const juce::MemoryBlock& blob)
    {
        // Skips the 8 header bytes and leaves out the closing zero, hence 9 in all: a blob of 30
        // bytes holds 21 bytes of text. The blob must have at least 9 bytes.
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    std::vector<double> awkwardPositions()
    {
        // Gathers values where number formatting tends to change: both zeros, neighbours of 1e-5
        // and 1e6, the smallest and largest finite doubles, and 1 + 2^-52, the next double after
        // 1.
        std::vector<double> positions { 0.0, -0.0, 1.0, -1.0, 0.5, 2.5, -2.25, 12.375, 1.0 / 3.0, -1.0 / 3.0, 0.1, 0.1 + 0.2,
                                        0.01, 0.001, 1e-4, 1.5e-5, 1e-5, 9.99999e-6, 1e-300, -1e-300, 4.9e-324, 99.99,
                                        123456.789, 999999.5, 999999.9999999, 1e6, 1e6 + 0.5, 1234567.0, 2147483648.0,
                                        1e15, 1e300, -1e300, 1.7976931348623157e308, 1.0 + std::ldexp (1.0, -16),
                                        1.0 + std::ldexp (1.0, -52), 100000.0 - std::ldexp (1.0, -30), 0.0999999999999999 };
        juce::Random rng (31);

        // Any bit pattern of a finite double, and positions on fine grids of a beat.
        while (positions.size() < 1500)
        {
            // Copying 64 random bits into a double reaches exponents that arithmetic on small
            // numbers would not; memcpy does it without breaking the aliasing rules. Patterns for
            // infinity or NaN are discarded below, because the readers drop such notes and the
            // lists could no longer be compared index by index with the input.
            const auto bits = (juce::uint64) rng.nextInt64();
            double value;
            std::memcpy (&value, &bits, sizeof (value));

            if (std::isfinite (value))
                positions.push_back (value);

            // An integer from -2^29 to 2^29 - 1 divided by a power of two up to 2^39, so the value
            // is exact in binary: 3 with a shift of 2 gives 0.75.
            positions.push_back (std::ldexp ((double) rng.nextInt (1 << 30) - (1 << 29), -rng.nextInt (40)));
            positions.push_back (rng.nextInt (4000000) / 1000.0);
        }

        return positions;
    }

    std::vector<juce::String> awkwardTexts()
    {
        // The long text must stay last, because a later test leaves the last entry out of its
        // cycle and adds it once. At 17 bytes times 2000 it is 34000 bytes long. Texts that
        // already look escaped, such as "&amp;", must be escaped again, or they would come back as
        // a bare ampersand.
        return { "", "plain", "\"quoted\" 'single'", "<tag attr=\"v\">", "a & b; &amp; &#233; &lt;", "]]> <!-- -->",
                 "tab\there", "line\nbreak\r\nand\rreturn", juce::String::charToString (1) + juce::String::charToString (0x1f)
                 + juce::String::charToString (0x7f), "back\\slash `^` {|}~ =;:", juce::String::fromUTF8 ("Br\xc3\xbc" "cke C\xe2\x99\xaf"),
                 juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5 B\xc3\xb8" "7 \xef\xbb\xbf"),
                 juce::String::repeatedString (juce::String::fromUTF8 ("long <&> \xc3\xa9 text "), 2000) };
    }
}

TEST (SavedState, AwkwardTextsAndPositionsAreWrittenAsTheFrameworkWritesThem)
{
    // Each position alone names the one that differs; the texts in one list with both kinds.
    for (const auto ppq : awkwardPositions())
    {
        const std::vector<Note> notes { { ppq, "x", false } };
        juce::MemoryBlock expected, actual;
        juce::AudioProcessor::copyXmlToBinary (*SavedState::notesToXml (notes), expected);
        SavedState::writeBlob (notes, actual);
        ASSERT_EQ (actual, expected) << juce::String (ppq, 20) << " written as " << textOf (actual);
    }

    std::vector<Note> notes;

    for (const auto& text : awkwardTexts())
        for (const auto chord : { false, true })
            notes.push_back ({ -3.5, text, chord });

    // Infinite positions are written like others even though reading drops them, so only the bytes
    // are compared here.
    for (const auto ppq : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
        notes.push_back ({ ppq, "not finite", false });

    juce::MemoryBlock expected, actual;
    juce::AudioProcessor::copyXmlToBinary (*SavedState::notesToXml (notes, MusicalKey::fromName ("F# major")), expected);
    SavedState::writeBlob (notes, actual, MusicalKey::fromName ("F# major"));
    EXPECT_EQ (actual, expected);

    // The framework reaches its text of a NaN through an undefined conversion, so
    // that text is pinned as it has always come out.
    for (const auto& [ppq, written] : { std::pair (std::numeric_limits<double>::quiet_NaN(), "nan"),
                                        std::pair (-std::numeric_limits<double>::quiet_NaN(), "-nan") })
    {
        juce::MemoryBlock blob;
        SavedState::writeBlob ({ { ppq, "x", false } }, blob);
        EXPECT_TRUE (textOf (blob).contains ("<Note ppq=\"" + juce::String (written) + "\" text=")) << textOf (blob);
    }
}

TEST (SavedState, TheWrittenFormIsReadAsTheFrameworkReadsIt)
{
    std::vector<Note> notes;
    const auto texts = awkwardTexts();
    const auto positions = awkwardPositions();

    // The last text, the long one, once.
    for (size_t i = 0; i < positions.size(); ++i)
        notes.push_back ({ positions[i], texts[i % (texts.size() - 1)], i % 3 == 0 });

    notes.push_back ({ 8.0, texts.back(), false });

    for (const auto& key : { std::optional<MusicalKey>(), MusicalKey::fromName ("Bb minor") })
    {
        juce::MemoryBlock blob;
        SavedState::writeBlob (notes, blob, key);
        const auto text = textOf (blob);

        // The expectation is the framework's reading of the written text, not the notes that went
        // in, so the two readers are held to each other even where the decimal text does not give
        // back the exact position.
        const auto expected = frameworkReading (text);
        const auto read = WrittenStateReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // Here the reader has to accept the text: declining is a failure, since this is the form
        // writeBlob itself produces.
        ASSERT_TRUE (expected && read);
        EXPECT_EQ (read->key, expected->key);
        ASSERT_EQ (read->notes.size(), expected->notes.size());

        for (size_t i = 0; i < read->notes.size(); ++i)
            ASSERT_EQ (read->notes[i], expected->notes[i]) << i << ": " << juce::String (notes[i].ppq, 20);

        QuillaneProcessor p;
        p.addNote ("before", false, 1.0);
        restore (p, blob);
        // Compared inside EXPECT_TRUE so that a failure does not print both lists of about 1500
        // notes.
        EXPECT_TRUE (notesOf (p) == expected->notes);
        EXPECT_EQ (p.getSongKey(), key);
    }
}

TEST (SavedState, TextsNearTheWrittenFormRestoreAsTheFrameworkReadsThem)
{
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    const juce::String note ("<Note ppq=\"2.5\" text=\"x\" chord=\"1\"/>");
    // Small departures from the written form: a missing header, extra spaces, content after the
    // root, single quotes, reordered, repeated or missing attributes, nested notes, and unusual
    // character references. They probe whether a reader tuned to one exact form notices each
    // departure.
    const juce::String cases[] = {
        "<QuillaneState>" + note + "</QuillaneState>",
        header + "<QuillaneState>" + note + "</QuillaneState> ",
        header + "<QuillaneState>" + note + "</QuillaneState><Note ppq=\"1.0\" text=\"y\" chord=\"0\"/>",
        header + "<QuillaneState >" + note + "</QuillaneState>",
        header + "<QuillaneState>" + note + " </QuillaneState>",
        header + "<QuillaneState></QuillaneState>",
        header + "<QuillaneStateX>" + note + "</QuillaneStateX>",
        header + "<QuillaneState key='G major'>" + note + "</QuillaneState>",
        header + "<QuillaneState key=\"G major\" key=\"D minor\">" + note + "</QuillaneState>",
        header + "<QuillaneState key=\"g &#77;ajor\"/>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\" chord=\"true\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\" chord=\" 1\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\"/></QuillaneState>",
        header + "<QuillaneState><Note text=\"x\" ppq=\"2.5\" chord=\"1\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\" chord=\"1\" ppq=\"7.0\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq='2.5' text='x' chord='1'/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\" chord=\"1\"></Note></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"x\" chord=\"1\"><Note ppq=\"1.0\" text=\"y\" chord=\"0\"/></Note></QuillaneState>",
        header + "<QuillaneState>text<Note ppq=\"2.5\" text=\"x\" chord=\"1\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"&AMP;&Lt;&apos;&#x41;&#0233;&#65;&#9;&#1114111;\" chord=\"0\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"raw \xc3\xa9 tab\t> '\" chord=\"0\"/></QuillaneState>",
        header + "<QuillaneState><Note ppq=\"2.5\" text=\"a&#;b&#12345678;c\" chord=\"0\"/></QuillaneState>",
    };
    // Each is placed in the ppq attribute of an otherwise regular note. They cover incomplete
    // numbers, trailing letters, surplus digits, overflow, and a digit given as a character
    // reference (&#49; is 1).
    const char* const ppqTexts[] = { "1e3", " 3", "3abc", "0x10", "+5", ".5", "5.", "00.5", "-", "", "1,5", "--1", "-0.0",
                                     "0.1234567890123456789", "123456789012345.5", "12345678901234.5", "1e999", "nan",
                                     "99999999999999999999999", "4.9e-324", "&#49;.5" };
    std::vector<juce::String> texts (std::begin (cases), std::end (cases));

    for (const auto* ppq : ppqTexts)
        texts.push_back (header + "<QuillaneState><Note ppq=\"" + ppq + "\" text=\"x\" chord=\"0\"/></QuillaneState>");

    for (const auto& text : texts)
    {
        // The reader may leave a text to the framework, but never read it otherwise.
        const auto expected = frameworkReading (text);
        ASSERT_TRUE (expected) << text;

        // An empty result means the reader declined, which is allowed, so the comparison is
        // skipped. The restore below must give the framework's reading either way.
        if (const auto read = WrittenStateReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        {
            EXPECT_EQ (read->notes, expected->notes) << text;
            EXPECT_EQ (read->key, expected->key) << text;
        }

        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);

        QuillaneProcessor p;
        // If the restore left the list alone, this note would remain and the comparison would
        // fail, even for texts whose only note is dropped.
        p.addNote ("before", false, 1.0);
        restore (p, out.getMemoryBlock());
        EXPECT_EQ (notesOf (p), expected->notes) << text;
        EXPECT_EQ (p.getSongKey(), expected->key) << text;
    }
}
