#include "MoreMenu.h"

namespace MoreMenu
{
    juce::PopupMenu build (const State& state)
    {
        juce::PopupMenu menu;

        auto add = [&menu] (int id, const juce::String& text, bool enabled, bool ticked, const juce::String& shortcut = {})
        {
            juce::PopupMenu::Item item (text);
            item.setID (id).setEnabled (enabled).setTicked (ticked);
            item.shortcutKeyDescription = shortcut;
            menu.addItem (std::move (item));
        };

        add (undo, "Undo", state.canUndo, false, "Ctrl+Z");
        add (redo, "Redo", state.canRedo, false, "Ctrl+Shift+Z");
        menu.addSeparator();
        add (snapToBeats, "Snap to beats", true, state.snapToBeats);
        add (playAlongView, "Play-along view", true, state.playAlongView);

        if (state.canListen)
            add (listenForChords, "Listen for chords", true, state.listening);

        menu.addSeparator();
        add (transposeUp, "Transpose chords up", true, false, "Ctrl+Up");
        add (transposeDown, "Transpose chords down", true, false, "Ctrl+Down");
        menu.addSeparator();
        add (importMusicXmlOrMidi, "Import MusicXML or MIDI...", true, false);
        add (exportMidiFile, "Export MIDI file...", true, false);
        add (exportMusicXml, "Export MusicXML...", true, false);
        return menu;
    }
}
