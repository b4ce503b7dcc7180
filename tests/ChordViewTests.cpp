/*
 * Checks how stored chords are shown as numbers or capo shapes, and how the song key is chosen,
 * undone and saved. The views are compared as pictures: one editor stores the real chords and
 * receives menu choices, while a Reference stores the very text that should be seen. An editor is
 * filled by adding notes to its processor, turning chord mode on and calling timerCallback()
 * before painting. Further tests compare notes, saved state and exports around a menu choice, and
 * the last one inspects the submenus.
 */
#include "EditorFixture.h"
#include "editor/MoreMenu.h"

namespace
{
    /** An editor of its own whose stored chords are what the editor under test should show. */
    struct Reference
    {
        // Declared before the editor that is made from it. Members are destroyed in reverse order,
        // so the editor goes first.
        QuillaneProcessor processor;
        std::unique_ptr<QuillaneEditor> editor { static_cast<QuillaneEditor*> (processor.createEditor()) };

        Reference (const std::vector<Note>& notes, bool playAlong)
        {
            for (const auto& n : notes)
                processor.addNote (n.text, n.chord, n.ppq);
            editor->chordMode = true;
            editor->setPlayAlongView (playAlong);
            // Called by hand so that the notes added above reach the editor before it is painted,
            // without waiting for a timer.
            editor->timerCallback();
        }

        juce::Image render()
        {
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }
    };

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // The comparison has no tolerance, which works because both pictures are painted in the
        // same run. Checking the size first lets the loops use a's width and height for both.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    std::vector<Note> chart (std::initializer_list<const char*> chords)
    {
        // The section takes index 0, so the first chord is at index 1. Its position is 4 * (1 - 1)
        // = 0, the next chord's is 4, and so on, one chord every four quarter notes.
        std::vector<Note> notes { { 0.0, "Verse", false } };
        for (const auto* c : chords)
            notes.push_back ({ 4.0 * (double) (notes.size() - 1), c, true });
        return notes;
    }

    // The name must be one that fromName() can read, since the result is dereferenced.
    int keyItem (const char* name) { return MoreMenu::firstKey + MusicalKey::fromName (name)->index(); }

    struct MenuLine { juce::String text; bool ticked; };

    // Separators are left out, so an index into the result counts real items only.
    std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuLine> lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                lines.push_back ({ it.getItem().text, it.getItem().isTicked });
        return lines;
    }
}

struct ChordView : EditorFixture
{
    void load (const std::vector<Note>& notes)
    {
        for (const auto& n : notes)
            processor.addNote (n.text, n.chord, n.ppq);
        editor->chordMode = true;
        editor->timerCallback();
    }
};

TEST_F (ChordView, TheLaneAndThePlayAlongViewShowWhatTheMenuAsksFor)
{
    struct Case
    {
        const char* what;
        std::vector<int> menuItems;
        std::vector<Note> stored, shown;
    };

    // In C, G/B is 5/7 and Bb is b7. With G set as the key, the same Bb lies three semitones above
    // it and becomes b3. Capo 3 shows chords three semitones lower, so Eb appears as C and Bb/D as
    // G/B.
    const Case cases[] = {
        { "numbers in the found key", { MoreMenu::chordsAsNumbers },
          chart ({ "C", "G/B", "Am7", "F", "Bb", "C" }), chart ({ "1", "5/7", "6m7", "4", "b7", "1" }) },
        { "numbers in the set key", { MoreMenu::chordsAsNumbers, keyItem ("G major") },
          chart ({ "C", "G/B", "Am7", "F", "Bb", "C" }), chart ({ "4", "1/3", "2m7", "b7", "b3", "4" }) },
        { "capo 3", { MoreMenu::firstCapo + 3 },
          chart ({ "Eb", "Bb/D", "Cm7", "Ab" }), chart ({ "C", "G/B", "Am7", "F" }) },
        { "capo 3, then none", { MoreMenu::firstCapo + 3, MoreMenu::firstCapo },
          chart ({ "Eb", "Bb/D", "Cm7", "Ab" }), chart ({ "Eb", "Bb/D", "Cm7", "Ab" }) },
        { "numbers on and off again", { MoreMenu::chordsAsNumbers, MoreMenu::chordsAsNumbers },
          chart ({ "C", "G", "Am", "F" }), chart ({ "C", "G", "Am", "F" }) },
    };

    for (const auto playAlong : { false, true })
    {
        for (const auto& c : cases)
        {
            // A fresh processor and editor for each case keep a toggle, capo or key from carrying
            // over into the next one.
            QuillaneProcessor p;
            std::unique_ptr<QuillaneEditor> e (static_cast<QuillaneEditor*> (p.createEditor()));
            for (const auto& n : c.stored)
                p.addNote (n.text, n.chord, n.ppq);
            e->chordMode = true;
            e->setPlayAlongView (playAlong);
            e->timerCallback();

            juce::Image before (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
            {
                juce::Graphics g (before);
                e->paint (g);
            }

            for (const auto item : c.menuItems)
                e->handleMoreMenuResult (item);

            // Painted straight after the menu choices, with no timerCallback() in between, so the
            // choices themselves have to update what is shown.
            juce::Image after (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
            {
                juce::Graphics g (after);
                e->paint (g);
            }

            Reference reference (c.shown, playAlong);
            const auto expected = reference.render();
            EXPECT_TRUE (samePixels (after, expected)) << c.what << (playAlong ? ", play-along view" : "");
            // The picture from before the choices may match only where stored and shown chords are
            // equal. This catches a view that draws the same picture whatever the chords are,
            // which the check above would let through.
            EXPECT_EQ (samePixels (before, expected), c.stored == c.shown) << c.what << (playAlong ? ", play-along view" : "");

            if (! playAlong && c.what == cases[0].what)
                keep (after, "chords-as-numbers");
        }
    }
}

TEST_F (ChordView, NothingStoredChangesWithTheView)
{
    load (chart ({ "Eb", "Bb/D", "Cm7", "Ab" }));
    const auto notes = notesOf (processor);
    const auto state = saveOf (processor);
    const juce::TemporaryFile plainExport, viewedExport;
    ASSERT_TRUE (editor->writeNotesToFile (plainExport.getFile()));

    editor->handleMoreMenuResult (MoreMenu::firstCapo + 3);
    editor->handleMoreMenuResult (MoreMenu::chordsAsNumbers);
    render();
    ASSERT_TRUE (editor->writeNotesToFile (viewedExport.getFile()));

    EXPECT_EQ (notesOf (processor), notes);
    EXPECT_EQ (saveOf (processor), state);
    // load() adds its notes without leaving an undo step, so a step found here would come from one
    // of the two menu choices.
    EXPECT_FALSE (processor.history.canUndo()) << "a view setting is no step";
    // The export's header holds the time it was written; the lines after it are the notes.
    EXPECT_EQ (viewedExport.getFile().loadFileAsString().fromFirstOccurrenceOf ("\n", false, false),
               plainExport.getFile().loadFileAsString().fromFirstOccurrenceOf ("\n", false, false));

    // A transposition moves the stored chords; the numbers in the found key stay.
    editor->transposeChords (1);
    EXPECT_EQ (notesOf (processor)[1].text, "E");
    // The found key moves up along with the chords, so the first chord is still 1. Capo 3 is also
    // still on and does not shift the numbers.
    EXPECT_EQ (editor->shownTextOf (editor->notesView[1]), "1");
    EXPECT_EQ (editor->shownTextOf (editor->notesView[2]), "5/7");
}

TEST_F (ChordView, SettingTheKeyIsOneUndoableStepThatIsSaved)
{
    load (chart ({ "C", "G", "Am", "F" }));
    const auto unkeyed = saveOf (processor);

    editor->handleMoreMenuResult (keyItem ("E minor"));
    EXPECT_EQ (processor.getSongKey(), MusicalKey::fromName ("E minor"));
    EXPECT_EQ (editor->chordDisplay().songKey(), MusicalKey::fromName ("E minor"));
    EXPECT_NE (saveOf (processor), unkeyed);

    editor->handleMoreMenuResult (MoreMenu::undo);
    EXPECT_FALSE (processor.getSongKey());
    // With no key set, the display falls back to the key found from the chords, here C major.
    EXPECT_EQ (editor->chordDisplay().songKey(), MusicalKey::fromName ("C major"));
    EXPECT_EQ (saveOf (processor), unkeyed);

    editor->handleMoreMenuResult (MoreMenu::redo);
    EXPECT_EQ (processor.getSongKey(), MusicalKey::fromName ("E minor"));
    // Auto is a second way back besides undo. Both must give the same saved state as a song whose
    // key was never set.
    editor->handleMoreMenuResult (MoreMenu::keyAuto);
    EXPECT_FALSE (processor.getSongKey());
    EXPECT_EQ (saveOf (processor), unkeyed);
}

TEST (MoreMenu, KeyAndCapoSubmenus)
{
    MoreMenu::State state;
    state.foundKey = "G major";
    state.capo = 3;
    state.chordsAsNumbers = true;

    // Both pointers lead into submenus owned by the items of menu, so they can be used only while
    // menu exists.
    const juce::PopupMenu* keys = nullptr;
    const juce::PopupMenu* capos = nullptr;
    const auto menu = MoreMenu::build (state);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.text == "Key...")
            keys = item.subMenu.get();
        if (item.text == "Capo...")
            capos = item.subMenu.get();
        if (item.text == "Chords as numbers")
            EXPECT_TRUE (item.isTicked && item.itemID == MoreMenu::chordsAsNumbers);
    }

    ASSERT_NE (keys, nullptr);
    ASSERT_NE (capos, nullptr);

    auto keyLines = linesOf (*keys);
    ASSERT_EQ (keyLines.size(), 25u);
    EXPECT_EQ (keyLines[0].text, "Auto: G major");
    EXPECT_TRUE (keyLines[0].ticked);
    EXPECT_EQ (keyLines[1].text, "C major");
    EXPECT_EQ (keyLines[8].text, "G major");
    EXPECT_EQ (keyLines[13].text, "C minor");
    EXPECT_EQ (keyLines[24].text, "B minor");

    // A set key takes the tick away from Auto, and without a found key the Auto line has no name
    // after it.
    state.setKey = MusicalKey::fromName ("E minor")->index();
    state.foundKey = {};
    keyLines = linesOf (MoreMenu::keyMenu (state));
    EXPECT_EQ (keyLines[0].text, "Auto");
    EXPECT_FALSE (keyLines[0].ticked);
    for (size_t i = 1; i < keyLines.size(); ++i)
        EXPECT_EQ (keyLines[i].ticked, keyLines[i].text == "E minor") << keyLines[i].text;

    const auto capoLines = linesOf (*capos);
    ASSERT_EQ (capoLines.size(), 12u);
    EXPECT_EQ (capoLines[0].text, "No capo");
    EXPECT_EQ (capoLines[11].text, "Capo 11");
    for (size_t i = 0; i < capoLines.size(); ++i)
        EXPECT_EQ (capoLines[i].ticked, i == 3) << capoLines[i].text;
}
