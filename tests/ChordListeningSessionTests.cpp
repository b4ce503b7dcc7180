// From recognised beats to chord notes: changes only, the user's chords win,
// one undo step per pass; and the tracker that smooths the beats.
#include "TestHelpers.h"

#include "analysis/BeatChordTracker.h"
#include "analysis/ListeningSession.h"

namespace
{
    int chord (const char* symbol) { return ChordVocabulary::parse (symbol); }

    /** Beats of one segment from ppq on, one symbol per beat. */
    std::vector<RecognisedBeat> beatsOf (int pass, int segment, double ppq, std::initializer_list<const char*> symbols, double beatLength = 1.0)
    {
        std::vector<RecognisedBeat> beats;

        for (const auto* s : symbols)
        {
            beats.push_back ({ pass, segment, ppq, beatLength, chord (s) });
            // The start position doubles as a running cursor, so spacing follows beatLength: four
            // symbols from 3.0 at 0.5 land on 3.0, 3.5, 4.0 and 4.5.
            ppq += beatLength;
        }

        return beats;
    }

    // What the session handed over in one call of its callback, kept apart per call so that a test
    // can count the calls and look at the step each one names.
    struct Added
    {
        std::vector<Note> notes;
        juce::String stepName;
        int joinStepId;
    };

    // Feeds one batch to the session and plays the part of the lane's owner: the callback records
    // the call and then appends its notes to the caller's lane. A later batch on the same lane
    // therefore meets the chords added before it, which the tests with several batches rely on.
    std::vector<Added> addAll (ListeningSession& session, const std::vector<RecognisedBeat>& beats, std::vector<Note>& lane)
    {
        std::vector<Added> calls;
        session.add (beats, lane, [&] (const std::vector<Note>& notes, const juce::String& name, int join)
        {
            calls.push_back ({ notes, name, join });
            lane.insert (lane.end(), notes.begin(), notes.end());
        });
        return calls;
    }

    // The last member tells a chord from plain text. A text note reading "C" differs from the
    // chord C by that flag alone.
    Note chordAt (double ppq, const char* symbol) { return { ppq, symbol, true }; }
    Note textAt (double ppq, const char* text) { return { ppq, text, false }; }
}

TEST (ChordListeningSession, AddsANoteWhereTheChordChanges)
{
    struct Case { const char* name; std::vector<Note> lane; std::vector<RecognisedBeat> beats; std::vector<Note> added; };
    // Expected notes are only those the session adds, without what the lane held before. With C at
    // 0 in the lane and beats C, C, G from 8, the C still holds at 8 and 9, so G at 10 is the one
    // note added. In the half-beat case three Eb steps from 3.0 put Cm at 4.5.
    const Case cases[] = {
        { "changes only", {}, beatsOf (1, 1, 0.0, { "C", "C", "G", "G", "G", "Am" }),
          { chordAt (0.0, "C"), chordAt (2.0, "G"), chordAt (5.0, "Am") } },
        { "silence at the start adds nothing", {}, beatsOf (1, 1, 0.0, { "N.C.", "N.C.", "F", "F", "N.C." }),
          { chordAt (2.0, "F"), chordAt (4.0, "N.C.") } },
        { "the lane already shows the first chord", { chordAt (0.0, "C") }, beatsOf (1, 1, 8.0, { "C", "C", "G" }),
          { chordAt (10.0, "G") } },
        { "the lane shows another chord there", { chordAt (0.0, "D") }, beatsOf (1, 1, 8.0, { "C", "C" }),
          { chordAt (8.0, "C") } },
        { "text notes are no chords", { textAt (0.0, "C"), textAt (9.0, "Verse") }, beatsOf (1, 1, 8.0, { "C", "G" }),
          { chordAt (8.0, "C"), chordAt (9.0, "G") } },
        { "half-beat grid of 6/8", {}, beatsOf (1, 1, 3.0, { "Eb", "Eb", "Eb", "Cm" }, 0.5),
          { chordAt (3.0, "Eb"), chordAt (4.5, "Cm") } },
    };

    for (const auto& c : cases)
    {
        // A new session for each case, so that no pass or segment of the case before can influence
        // this one.
        ListeningSession session;
        auto lane = c.lane;
        const auto calls = addAll (session, c.beats, lane);
        std::vector<Note> added;

        // Notes of all calls are joined before comparing, so these cases check which notes are
        // added and not how many calls deliver them.
        for (const auto& call : calls)
            added.insert (added.end(), call.notes.begin(), call.notes.end());

        EXPECT_EQ (added, c.added) << c.name;
    }
}

TEST (ChordListeningSession, NoChordWithinOneBeatOfAChordAlreadyThere)
{
    // Recognised: C from 0, G from 4, Am from 8, F from 12; the user has one chord.
    const auto beats = beatsOf (1, 1, 0.0, { "C", "C", "C", "C", "G", "G", "G", "G", "Am", "Am", "Am", "Am", "F" });

    struct Case { Note user; std::vector<Note> added; };
    // The distance counts on both sides and includes exactly one beat: Em at 3.0 or 5.0 keeps out
    // the G due at 4.0, while Em at 2.5 or 5.5, one and a half beats away, does not. A blocked G
    // is dropped, not put off: nothing is added at 6.0 or 7.0, though G is still recognised there.
    const Case cases[] = {
        { chordAt (4.0, "Em"), { chordAt (0.0, "C"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { chordAt (5.0, "Em"), { chordAt (0.0, "C"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { chordAt (3.0, "Em"), { chordAt (0.0, "C"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { chordAt (5.5, "Em"), { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { chordAt (2.5, "Em"), { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { chordAt (13.0, "Dm"), { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am") } },
        { chordAt (1.0, "C"), { chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
        { textAt (4.0, "Chorus"), { chordAt (0.0, "C"), chordAt (4.0, "G"), chordAt (8.0, "Am"), chordAt (12.0, "F") } },
    };

    for (const auto& c : cases)
    {
        ListeningSession session;
        std::vector<Note> lane { c.user };
        addAll (session, beats, lane);
        // The user's note comes first whatever its position, because addAll appends to the lane
        // without sorting: with Em at 4.0 the lane reads Em, C, Am, F. The comparison also proves
        // that the user's note is left unaltered.
        std::vector<Note> expected { c.user };
        expected.insert (expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ (lane, expected) << c.user.text << " at " << c.user.ppq;
    }
}

TEST (ChordListeningSession, ChordsOfTheSegmentGoOnButAnEarlierSegmentsChordsBlock)
{
    ListeningSession session;
    std::vector<Note> lane;

    // Delivered in two batches of one segment: the second batch's change one beat
    // after the first batch's chord is kept.
    addAll (session, beatsOf (1, 1, 0.0, { "C", "C" }), lane);
    addAll (session, beatsOf (1, 1, 2.0, { "G", "G", "G", "G" }), lane);
    EXPECT_EQ (lane, (std::vector<Note> { chordAt (0.0, "C"), chordAt (2.0, "G") }));

    // A loop back to 0 is a new segment: what the first time round added now blocks.
    addAll (session, beatsOf (1, 2, 0.0, { "C", "Dm", "Dm", "G", "G", "G" }), lane);
    // Dm would start at 1, one beat from both the C at 0 and the G at 2. The G at 3 is one beat
    // after the G already there. So the second time round adds nothing.
    EXPECT_EQ (lane, (std::vector<Note> { chordAt (0.0, "C"), chordAt (2.0, "G") }));
}

TEST (ChordListeningSession, EachPassIsOneStepToJoin)
{
    ListeningSession session;
    std::vector<Note> lane;
    auto beats = beatsOf (1, 1, 0.0, { "C", "G" });
    // The second pass goes into the same batch as the first, so the session itself has to split
    // the beats into one call per pass.
    const auto second = beatsOf (2, 2, 20.0, { "F", "Bb" });
    beats.insert (beats.end(), second.begin(), second.end());

    const auto calls = addAll (session, beats, lane);
    // Must stop the test when it fails, since the lines below index both calls.
    ASSERT_EQ (calls.size(), 2u);
    // The id to join equals the pass number of the beats, which keeps the two passes in separate
    // undo steps.
    EXPECT_EQ (calls[0].joinStepId, 1);
    EXPECT_EQ (calls[1].joinStepId, 2);
    EXPECT_EQ (calls[0].notes, (std::vector<Note> { chordAt (0.0, "C"), chordAt (1.0, "G") }));
    EXPECT_EQ (calls[1].notes, (std::vector<Note> { chordAt (20.0, "F"), chordAt (21.0, "Bb") }));

    for (const auto& call : calls)
        EXPECT_EQ (call.stepName, "Listen for chords");

    // Beats that change nothing make no call at all.
    EXPECT_TRUE (addAll (session, beatsOf (2, 2, 22.0, { "Bb", "Bb" }), lane).empty());
}

namespace
{
    /** Evidence for one chord per beat, a little above every other chord, as
        real beats give: a single beat of it cannot pay for a change. */
    BeatChordTracker::Scores evidenceFor (int favoured)
    {
        BeatChordTracker::Scores s;
        // The favoured chord leads by only 0.15 over an even field. A much larger lead could let a
        // single beat win a change, and the blip case would no longer test smoothing.
        s.fill (0.7f);
        s[(size_t) favoured] = 0.85f;
        return s;
    }

    /** Steps of whole beats, weighted as two half-beat steps are. */
    ChordTrackerSettings wholeBeats()
    {
        ChordTrackerSettings settings;
        // Scales the default rather than setting a fixed number, so the tests follow the tracker's
        // settings if these are retuned.
        settings.emissionScale *= 2.0f;
        return settings;
    }

    BeatChordTracker::Onset onsetOf (size_t beat, int numerator)
    {
        // Beat 0 is taken as a bar line, so in 3/4 beats 0, 3 and 6 are bars and the others plain
        // beats.
        return beat % (size_t) numerator == 0 ? BeatChordTracker::Onset::bar : BeatChordTracker::Onset::beat;
    }

    // Runs a whole sequence through a fresh tracker and returns one decided chord per beat of
    // evidence.
    std::vector<int> track (const std::vector<int>& favoured, int numerator, ChordTrackerSettings settings = wholeBeats())
    {
        BeatChordTracker tracker (settings);
        std::vector<int> decided;
        const auto commit = [&] (int beat, int c)
        {
            // The index must equal the number of beats decided so far, so a beat that is skipped,
            // repeated or out of order fails here.
            EXPECT_EQ (beat, (int) decided.size());
            decided.push_back (c);
        };

        for (size_t i = 0; i < favoured.size(); ++i)
            tracker.addStep (evidenceFor (favoured[i]), onsetOf (i, numerator), commit);

        // The tracker holds back its latest beats while it waits for more evidence. Without this
        // call they would be absent from the result.
        tracker.finish (commit);
        return decided;
    }
}

TEST (ChordListeningTracker, SmoothsBeatsAndPrefersChangesOnTheBar)
{
    const auto C = chord ("C"), G = chord ("G"), F = chord ("F");

    struct Case { const char* name; std::vector<int> evidence; int numerator; std::vector<int> expected; };
    // The early change has G from beat 3, and giving that one beat to C moves the change to the
    // bar at 4. In mid-bar G starts at beat 2, so waiting for the bar would go against two beats
    // of evidence, and the change stays where it is.
    const Case cases[] = {
        { "steady", { C, C, C, C, G, G, G, G }, 4, { C, C, C, C, G, G, G, G } },
        { "a one-beat blip", { C, C, C, G, C, C, C, C }, 4, { C, C, C, C, C, C, C, C } },
        { "a change one beat early moves to the bar", { C, C, C, G, G, G, G, G }, 4, { C, C, C, C, G, G, G, G } },
        { "a lasting change in mid-bar", { C, C, G, G, G, G, G, G }, 4, { C, C, G, G, G, G, G, G } },
        { "in 3/4", { F, F, F, C, C, C, F, F, F }, 3, { F, F, F, C, C, C, F, F, F } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (track (c.evidence, c.numerator), c.expected) << c.name;
}

TEST (ChordListeningTracker, DecidesEachBeatLagBeatsLate)
{
    for (const auto lag : { 1, 4, 8 })
    {
        auto settings = wholeBeats();
        settings.lagSteps = lag;
        BeatChordTracker tracker (settings);
        int decided = 0;

        for (int beat = 0; beat < 20; ++beat)
        {
            tracker.addStep (evidenceFor (chord ("Am")), onsetOf ((size_t) beat, 4), [&] (int, int) { ++decided; });
            // With a lag of 4, beats 0 to 3 decide nothing, beat 4 decides the first and beat 19
            // the sixteenth.
            EXPECT_EQ (decided, std::max (0, beat + 1 - lag)) << "lag " << lag << ", beat " << beat;
        }

        tracker.finish ([&] (int, int) { ++decided; });
        // The finish has to deliver exactly the beats still held back, as many as the lag: 16 + 4
        // for a lag of 4.
        EXPECT_EQ (decided, 20);
    }
}
