#include "TestHelpers.h"
#include "plugin/SavedState.h"

#include <gtest/gtest.h>

namespace
{
    const std::vector<Note> fixture { { 0.0, "Intro <&> \"quoted\" 'x'", false },
                                      { 2.5, "G#dim", true },
                                      { -2.0, juce::String::fromUTF8 ("Br\xc3\xbc" "cke \xe2\x99\xaf"), false },
                                      { 1.0 / 3.0, "", true } };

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
    target.addNote ("old", false, 1.0);

    restore (target, saveOf (source));
    EXPECT_EQ (notesOf (target), fixture);
}

TEST (SavedState, AnEmptyStateEmptiesAFullList)
{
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
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<QuillaneState><Note ppq=\"4.0\" text=\"A&amp;B\" chord=\"1\"/><Note ppq=\"2.5\" text=\"x\" chord=\"0\"/></QuillaneState>");
}

TEST (SavedState, TheBlobIsTheFrameworksWrappingOfTheDocument)
{
    juce::Random rng (2024);
    const juce::juce_wchar alphabet[] = { 'a', 'Z', '0', ' ', '&', '<', '>', '"', '\'', '\\', '\t', '\n', '\r', 1, 127,
                                          0xe9, 0x266f, 0x1f3b5, '{', '~', '#', ';', '`', '^' };

    for (int round = 0; round < 200; ++round)
    {
        std::vector<Note> notes;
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
        ASSERT_EQ (actual, expected) << "round " << round;
    }
}

TEST (SavedState, ReadsDocumentsAsTheyCome)
{
    struct Case { const char* xml; std::vector<Note> expected; };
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
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock random (4096);
    juce::Random rng (42);
    rng.fillBitsRandomly (random.getData(), random.getSize());
    const juce::String plainXml ("<QuillaneState><Note ppq='1'/></QuillaneState>");
    juce::MemoryBlock header (good.getData(), 8);
    juce::MemoryBlock huge ((size_t) 64 << 20, true);

    for (const auto* blob : { &truncated, &random, &header, &huge })
        restore (p, *blob);

    p.setStateInformation (plainXml.toRawUTF8(), (int) plainXml.getNumBytesAsUTF8());
    p.setStateInformation (nullptr, 0);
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
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return out.getMemoryBlock();
    };

    const juce::String notes = "<QuillaneState><Note ppq=\"1\" text=\"&a;\"/></QuillaneState>";
    const juce::String texts[] = {
        "<!DOCTYPE QuillaneState [<!ENTITY a \"x&a;\">]>" + notes,   // expands itself until the stack overflows
        "<!DOCTYPE QuillaneState [<!ENTITY a SYSTEM \"file:///etc/passwd\">]>" + notes,
        "<!DOCTYPE QuillaneState>" + notes,
        "<QuillaneState>" + juce::String::repeatedString ("<Note>", 100000),
        "<QuillaneState><Note x=b '>" + juce::String::repeatedString ("<Note>", 100000) + "'/></QuillaneState>",
    };

    QuillaneProcessor p;
    fill (p, fixture);

    for (const auto& text : texts)
    {
        restore (p, blobOf (text));
        EXPECT_EQ (notesOf (p), fixture) << text.substring (0, 80);
    }

    // The same wrapping of a good text restores.
    restore (p, blobOf (notes.replace ("&a;", "&amp;&#233;")));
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
    const auto* const withNotes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState><Note ppq=\"4.0\" text=\"A&amp;B\" "
                                  "chord=\"1\"/><Note ppq=\"2.5\" text=\"x\" chord=\"0\"/></QuillaneState>";
    const auto* const empty = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuillaneState/>";

    QuillaneProcessor never, setAndCleared, setAndUndone, emptyCleared;

    for (auto* p : { &never, &setAndCleared, &setAndUndone })
    {
        p->addNote ("A&B", true, 4.0);
        p->addNote ("x", false, 2.5);
    }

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
    restore (target, saveOf (unkeyed));
    EXPECT_FALSE (target.getSongKey());

    // Every key, with and without notes, written as the framework would write the document.
    for (int k = 0; k < MusicalKey::numKeys; ++k)
        for (const auto* notes : { &fixture, static_cast<const std::vector<Note>*> (nullptr) })
        {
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
        p.history.setKey (MusicalKey::fromName ("D major"));
        restore (p, wrapXml (c.xml));
        EXPECT_EQ (p.getSongKey(), c.key) << c.xml;
        EXPECT_EQ (notesOf (p), std::vector<Note> ({ { 1.0, "", false } })) << c.xml;
    }
}

TEST (SavedState, Utf8IsCheckedToTheEndOrTheFirstZero)
{
    // Long ASCII runs are checked in words: a fault at every offset of a word must still be seen.
    for (size_t offset = 0; offset < 24; ++offset)
    {
        for (const auto* fault : { "\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf" })
        {
            const auto text = std::string (offset, 'a') + fault + std::string (17, 'b');
            EXPECT_FALSE (SavedState::isWellFormedUtf8 (text.data(), text.size())) << offset;
        }

        const auto sound = std::string (offset, 'a') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" + std::string (17, 'b');
        EXPECT_TRUE (SavedState::isWellFormedUtf8 (sound.data(), sound.size())) << offset;

        // What follows a zero byte is not text.
        auto cut = std::string (offset, 'a') + '\0' + "\xff" + std::string (9, 'b');
        EXPECT_TRUE (SavedState::isWellFormedUtf8 (cut.data(), cut.size())) << offset;
    }
}
