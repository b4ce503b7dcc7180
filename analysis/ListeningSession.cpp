/*
 * Walks beats in order, turns each chord change into a note unless a chord already there blocks
 * it, and hands the notes to the sink in one batch per run of beats with the same pass. The
 * segment, the previous chord and the notes added in the segment outlive a call, so beats may
 * arrive a few at a time and still be compared with what came before.
 */
#include "ListeningSession.h"

#include <cmath>

namespace
{
    // Positions on the beat grid are sums of beat lengths; allow their rounding.
    constexpr double positionTolerance = 1.0e-6;
}

void ListeningSession::add (const std::vector<RecognisedBeat>& beats, const std::vector<Note>& lane, const NotesSink& sink)
{
    std::vector<Note> batch;
    int batchPass = 0;

    const auto flush = [&]
    {
        if (! batch.empty() && sink != nullptr)
            sink (batch, stepName(), batchPass);

        batch.clear();
    };

    for (const auto& beat : beats)
    {
        if (beat.pass != batchPass)
        {
            flush();
            batchPass = beat.pass;
        }

        const auto symbol = ChordVocabulary::symbolOf (beat.chord, beat.bass);
        bool changed;

        if (beat.segment != segment)
        {
            segment = beat.segment;
            addedInSegment.clear();
            // A new stretch has no previous beat to compare with, so its first beat is set against
            // the chord in force there, counting notes of this batch not yet handed over.
            changed = symbol != chordShownAt (beat.ppq, lane, batch);
        }
        else
        {
            changed = beat.chord != previousChord || beat.bass != previousBass;
        }

        // Stored even when the note is then blocked: if C is blocked at one beat, C at the next is
        // no change and is not tried again.
        previousChord = beat.chord;
        previousBass = beat.bass;

        if (! changed)
            continue;

        const Note note { beat.ppq, symbol, true };

        if (isBlocked (note, beat.beatLength, lane) || isBlocked (note, beat.beatLength, batch))
            continue;

        batch.push_back (note);
        addedInSegment.push_back (note);
    }

    flush();
}

void ListeningSession::add (const std::vector<RecognisedBeat>& beats, const LaneReader& readLane, const NotesSink& sink)
{
    // Beats come one or two at a time while a song plays: a copy of the lane for
    // each would cost a long song's whole list every beat.
    struct Batch
    {
        std::vector<Note> notes;
        juce::String stepName;
        int pass;
    };

    std::vector<Batch> batches;
    const auto collect = [&batches] (const std::vector<Note>& notes, const juce::String& name, int pass)
    {
        batches.push_back ({ notes, name, pass });
    };
    const auto addFrom = [&] (const std::vector<Note>& lane) { add (beats, lane, collect); };

    if (readLane != nullptr)
        readLane (addFrom);
    else
        addFrom ({});

    if (sink != nullptr)
        for (const auto& batch : batches)
            sink (batch.notes, batch.stepName, batch.pass);
}

bool ListeningSession::isBlocked (const Note& candidate, double beatLength, const std::vector<Note>& notes) const
{
    for (const auto& n : notes)
    {
        // With a beat length of 1, a candidate at 8 can be blocked by chords from 7 to 9, both
        // ends included; notes that are not chords never block.
        if (! n.chord || std::abs (n.ppq - candidate.ppq) > beatLength + positionTolerance)
            continue;

        if (std::find (addedInSegment.begin(), addedInSegment.end(), n) == addedInSegment.end())
            return true;
    }

    return false;
}

juce::String ListeningSession::chordShownAt (double ppq, const std::vector<Note>& lane, const std::vector<Note>& adding)
{
    const Note* shown = nullptr;

    // Neither list needs to be sorted. On equal positions the last one read wins, so a chord being
    // added hides one from the lane.
    for (const auto* list : { &lane, &adding })
        for (const auto& n : *list)
            if (n.chord && n.ppq <= ppq + positionTolerance && (shown == nullptr || n.ppq >= shown->ppq))
                shown = &n;

    return shown != nullptr ? shown->text.trim() : ChordVocabulary::symbolOf (ChordVocabulary::noChord);
}
