// Listening through the processor, as a host drives it: chords reach the lane
// as one undo step per pass, the user's chords win, and nothing changes while
// not listening.
#include "ChordListeningHost.h"
#include "editor/LaneGeometry.h"
#include "editor/QuillaneEditor.h"

#include <cstdlib>

namespace
{
    Note chordAt (double ppq, const char* symbol) { return { ppq, symbol, true }; }

    // Four bars of 4/4; the expected chords below sit at their starts, counted in quarter notes.
    const std::vector<ChordListeningSignals::Stretch> popSong { { "C", 4 }, { "G", 4 }, { "Am", 4 }, { "F", 4 } };
    const std::vector<Note> popChords { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") };
}

TEST (ChordListeningProcessor, RecognisedChordsReachTheLaneAsOneUndoStepPerPass)
{
    ChordListeningHost host;
    host.processor.setListening (true);
    EXPECT_TRUE (host.processor.isListening());

    // play returns true only if each output block equals its input, so this also checks that
    // listening leaves the audio alone.
    EXPECT_TRUE (host.play (host.music (popSong), 0.0));
    // The lane is compared only after this call, since it ends the pass and delivers the chords
    // still pending.
    host.stop();
    EXPECT_EQ (notesOf (host.processor), popChords);
    EXPECT_EQ (host.processor.chordListener.chordsAddedInPass(), 4);

    EXPECT_TRUE (host.play (host.music ({ { "Dm", 4 }, { "G7", 4 } }), 32.0));
    host.stop();
    // The count starts afresh with each pass: 2 here, not 6.
    EXPECT_EQ (host.processor.chordListener.chordsAddedInPass(), 2);
    auto both = popChords;
    both.push_back (chordAt (32.0, "Dm"));
    both.push_back (chordAt (36.0, "G7"));
    EXPECT_EQ (notesOf (host.processor), both);

    // One undo takes away both chords of the second pass and the next all four of the first.
    // Nothing is left to undo after that, so the two passes made exactly two steps.
    ASSERT_TRUE (host.processor.history.undo());
    EXPECT_EQ (notesOf (host.processor), popChords);
    ASSERT_TRUE (host.processor.history.undo());
    EXPECT_TRUE (notesOf (host.processor).empty());
    EXPECT_FALSE (host.processor.history.canUndo());
    ASSERT_TRUE (host.processor.history.redo());
    EXPECT_EQ (notesOf (host.processor), popChords);
    EXPECT_EQ (host.processor.chordListener.droppedBlocks(), 0u);
}

TEST (ChordListeningProcessor, ChordsTheUserPlacedInTheStretchWin)
{
    ChordListeningHost host;
    host.processor.addNote ("Em", true, 4.0);
    host.processor.addNote ("Bridge", false, 8.0);
    host.processor.setListening (true);
    host.play (host.music (popSong), 0.0);
    host.stop();

    // Em keeps the recognised G out at 4, while Bridge, being no chord, does not stop Am at 8.
    // Added chords follow the existing notes, so the lane is not in order of position.
    EXPECT_EQ (notesOf (host.processor), (std::vector<Note> { chordAt (4.0, "Em"), { 8.0, "Bridge", false },
                                                              chordAt (0.0, "C"), chordAt (8.0, "Am"), chordAt (12.0, "F") }));
}

TEST (ChordListeningProcessor, NotListeningLeavesNotesStateAndAudioAsTheyWere)
{
    // The first host never listens and serves as the control; both get the same note and music so
    // that their saved states can be compared.
    ChordListeningHost never, toggled;
    toggled.processor.setListening (true);
    toggled.processor.setListening (false);
    EXPECT_FALSE (toggled.processor.isListening());

    for (auto* host : { &never, &toggled })
    {
        host->processor.addNote ("Intro", false, 0.0);
        EXPECT_TRUE (host->play (host->music (popSong), 0.0));
        host->stop();
    }

    EXPECT_EQ (notesOf (toggled.processor), (std::vector<Note> { { 0.0, "Intro", false } }));
    EXPECT_EQ (saveOf (toggled.processor), saveOf (never.processor));
    // The transport is followed whether or not listening was ever switched on.
    EXPECT_EQ (toggled.processor.copyTransport().ppqPosition, never.processor.copyTransport().ppqPosition);

    // Listening changes the saved state only through the chords it adds.
    ChordListeningHost listening;
    listening.processor.setListening (true);
    // Saved while listening and compared after switching off with no audio played between, so a
    // difference could come only from the switch itself.
    const auto before = saveOf (listening.processor);
    listening.processor.setListening (false);
    EXPECT_EQ (saveOf (listening.processor), before);
}

TEST (ChordListeningProcessor, ListeningBeginsAtPrepareAndAPassEndsAtRelease)
{
    // The last argument holds back prepareToPlay, so that listening is switched on before the
    // processor is prepared.
    ChordListeningHost host (100.0, 3, 4, false);
    host.processor.setListening (true);
    host.processor.prepareToPlay (ChordListeningHost::sampleRate, ChordListeningHost::blockSize);
    host.play (host.music ({ { "D", 3 }, { "A7", 3 }, { "D", 3 } }), 0.0);

    // The host releases while the transport still plays: the pass ends there.
    host.processor.releaseResources();
    // stop() is not used here, so delivery is asked for directly. Nothing waits for the analysis
    // first, so releaseResources must have completed the pass by the time it returns.
    host.processor.chordListener.deliverPending();
    EXPECT_EQ (notesOf (host.processor), (std::vector<Note> { chordAt (0.0, "D"), chordAt (3.0, "A7"), chordAt (6.0, "D") }));
    EXPECT_TRUE (host.processor.isListening());

    // Prepared again, it listens again.
    host.processor.prepareToPlay (ChordListeningHost::sampleRate, ChordListeningHost::blockSize);
    // Two bars of one chord give a single note, and starting at 30 keeps it clear of the first
    // stretch.
    host.play (host.music ({ { "G", 6 } }), 30.0);
    host.stop();
    EXPECT_EQ (notesOf (host.processor).back(), chordAt (30.0, "G"));
}

// The switch the validator's listening run uses: an instance created with it
// listens from the start, one created without it does not.
TEST (ChordListeningProcessor, TheListenEnvironmentSwitchStartsInstancesListening)
{
    ASSERT_EQ (setenv ("QUILLANE_LISTEN", "1", 1), 0);
    // The variable belongs to the whole process, so this host must be constructed while it is set,
    // and the plain one only after it is removed.
    auto listening = std::make_unique<ChordListeningHost>();
    ASSERT_EQ (unsetenv ("QUILLANE_LISTEN"), 0);
    ChordListeningHost plain;

    EXPECT_TRUE (listening->processor.isListening());
    EXPECT_FALSE (plain.processor.isListening());

    EXPECT_TRUE (listening->play (listening->music (popSong), 0.0));
    listening->stop();
    EXPECT_EQ (notesOf (listening->processor), popChords);
}

TEST (ChordListeningProcessor, TheMarkerSaysHowManyChordsThePassHasAdded)
{
    ChordListeningHost host;
    host.processor.setListening (true);
    // The caller owns the editor. Declared after the host, it is destroyed first, while its
    // processor still exists.
    std::unique_ptr<QuillaneEditor> editor (static_cast<QuillaneEditor*> (host.processor.createEditor()));

    // The left edge of the marker's red dot in the toolbar band.
    const auto markerLeft = [&editor]
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        {
            // The inner scope destroys the Graphics before the pixels are read, so that all
            // drawing has reached the image.
            juce::Graphics g (image);
            editor->paint (g);
        }
        const auto band = LaneGeometry::toolbarHeight;

        // Columns form the outer loop, so the first match is the leftmost one. Only the right half
        // of the bottom band counts, which keeps other red pixels out.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = image.getHeight() - band; y < image.getHeight(); ++y)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getGreen() < 100 && x > image.getWidth() / 2)
                    return x;

        return -1;
    };

    // Measured before any chord is added, as the reference for the shift; the check after it also
    // rules out -1, the result when no dot is found.
    const auto before = markerLeft();
    ASSERT_GT (before, 0);
    EXPECT_TRUE (host.play (host.music (popSong), 0.0));
    host.stop();
    ASSERT_EQ (host.processor.chordListener.chordsAddedInPass(), 4);

    // "Listening: 4 chords" puts the dot well to the left of where "Listening" had it.
    EXPECT_LT (markerLeft(), before - 15);
}
