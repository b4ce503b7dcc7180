/*
 * Builds the toolbar's popup menu and its key and capo submenus afresh from a State on each call.
 * Nothing here acts on a choice: items carry ids from separate ranges, so a single result id tells
 * which item of the three menus was picked.
 */
#include "MoreMenu.h"

#include "music/ChordDisplay.h"

namespace MoreMenu
{
    juce::PopupMenu keyMenu (const State& state)
    {
        juce::PopupMenu menu;
        // With foundKey "G" and setKey -1 this reads "Auto: G" and is the one ticked, since no k
        // below equals -1.
        menu.addItem (keyAuto, state.foundKey.isEmpty() ? juce::String ("Auto") : "Auto: " + state.foundKey,
                      true, state.setKey < 0);
        menu.addSeparator();

        for (int k = 0; k < MusicalKey::numKeys; ++k)
        {
            // Index 12 starts the second column, so key k + 12 stands beside key k.
            if (k == 12)
                menu.addColumnBreak();

            // Key index 14 gets id 115; subtracting firstKey gives the index back.
            menu.addItem (firstKey + k, MusicalKey::fromIndex (k).name(), true, state.setKey == k);
        }

        return menu;
    }

    juce::PopupMenu capoMenu (const State& state)
    {
        juce::PopupMenu menu;

        // The bound is inclusive, and 0 means no capo: id 203 is capo 3.
        for (int frets = 0; frets <= ChordDisplay::maxCapo; ++frets)
            menu.addItem (firstCapo + frets, frets == 0 ? juce::String ("No capo") : "Capo " + juce::String (frets),
                          true, state.capo == frets);

        return menu;
    }

    juce::PopupMenu build (const State& state)
    {
        juce::PopupMenu menu;

        auto add = [&menu] (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& shortcut = {})
        {
            juce::PopupMenu::Item item (text);
            item.setID (id).setEnabled (enabled).setTicked (ticked);
            // Only text shown beside the item; it binds no key.
            item.shortcutKeyDescription = shortcut;
            menu.addItem (std::move (item));
        };

        add (undo, "Undo", state.canUndo, false, "Ctrl+Z");
        add (redo, "Redo", state.canRedo, false, "Ctrl+Shift+Z");
        menu.addSeparator();
        add (snapToBeats, "Snap to beats", true, state.snapToBeats);
        add (playAlongView, "Play-along view", true, state.playAlongView);

        // Left out rather than greyed when listening can't be switched; the other ids are fixed by
        // the enum and don't shift.
        if (state.canListen)
            add (listenForChords, "Listen for chords", true, state.listening);

        menu.addSeparator();
        menu.addSubMenu ("Key...", keyMenu (state));
        add (chordsAsNumbers, "Chords as numbers", true, state.chordsAsNumbers);
        menu.addSubMenu ("Capo...", capoMenu (state));

        menu.addSeparator();
        add (transposeUp, "Transpose chords up", true, false, "Ctrl+Up");
        add (transposeDown, "Transpose chords down", true, false, "Ctrl+Down");
        menu.addSeparator();
        add (exportChartPdf, "Export chart (PDF)...", true, false);
        add (exportChordPro, "Export ChordPro...", true, false);
        add (importMusicXmlOrMidi, "Import MusicXML or MIDI...", true, false);
        add (exportMidiFile, "Export MIDI file...", true, false);
        add (exportMusicXml, "Export MusicXML...", true, false);
        return menu;
    }
}
