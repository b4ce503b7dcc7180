// Paints the editor into an image with whatever the host may report (positions
// and tempos that are no finite number, time signatures of 0 or below) and
// whatever notes a restore or an import may hold. Then goes further than any
// host can: view fields set to values the editor itself never produces. Paint
// must finish, change nothing and cover the whole window; the geometry that
// drawing, hit testing and following share must keep its rules.
#include "FuzzSupport.h"

#include "editor/QuillaneEditor.h"

#include <cmath>
#include <cstring>

namespace
{
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }

    bool sameNotes (const std::vector<Note>& a, const std::vector<Note>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (! sameBits (a[i].ppq, b[i].ppq) || a[i].text != b[i].text || a[i].chord != b[i].chord)
                return false;

        return true;
    }

    bool sameTransport (const TransportSnapshot& a, const TransportSnapshot& b)
    {
        return sameBits (a.ppqPosition, b.ppqPosition) && sameBits (a.bpm, b.bpm) && a.isPlaying == b.isPlaying
            && a.timeSigNumerator == b.timeSigNumerator && a.timeSigDenominator == b.timeSigDenominator;
    }

    TransportSnapshot consumeTransport (FuzzedDataProvider& in)
    {
        static const int denominators[] = { 4, 8, 2, 1, 16, 32, 0, -4, 3, 64, 1 << 30 };
        TransportSnapshot t;
        t.ppqPosition = Fuzz::consumeNastyDouble (in);
        t.bpm = Fuzz::consumeNastyDouble (in);
        t.timeSigNumerator = in.ConsumeBool() ? in.ConsumeIntegralInRange (-3, 40) : in.ConsumeIntegral<int>();
        t.timeSigDenominator = in.ConsumeBool() ? in.PickValueInArray (denominators) : in.ConsumeIntegral<int>();
        t.isPlaying = in.ConsumeBool();
        return t;
    }

    std::vector<Note> consumeNotes (FuzzedDataProvider& in)
    {
        std::vector<Note> notes ((size_t) in.ConsumeIntegralInRange (0, 40));

        for (auto& note : notes)
        {
            note.ppq = in.ConsumeBool() ? (double) in.ConsumeIntegralInRange (0, 64) / 2.0 : Fuzz::consumeNastyDouble (in);
            note.text = Fuzz::consumeText (in, in.ConsumeIntegralInRange (0, 15) == 0 ? 400 : 24);
            note.chord = in.ConsumeBool();
        }

        return notes;
    }

    struct ViewState
    {
        std::vector<Note> notesView;
        TransportSnapshot transport;
        double viewStartPpq, pixelsPerBeat;
        bool followPlayhead, chordMode;
        int dragIndex, editingIndex, width, height;

        explicit ViewState (const QuillaneEditor& e)
            : notesView (e.notesView), transport (e.transport), viewStartPpq (e.viewStartPpq),
              pixelsPerBeat (e.pixelsPerBeat), followPlayhead (e.followPlayhead), chordMode (e.chordMode),
              dragIndex (e.dragIndex), editingIndex (e.editingIndex), width (e.getWidth()), height (e.getHeight())
        {
        }

        bool operator== (const ViewState& o) const
        {
            return sameNotes (notesView, o.notesView) && sameTransport (transport, o.transport)
                && sameBits (viewStartPpq, o.viewStartPpq) && sameBits (pixelsPerBeat, o.pixelsPerBeat)
                && followPlayhead == o.followPlayhead && chordMode == o.chordMode && dragIndex == o.dragIndex
                && editingIndex == o.editingIndex && width == o.width && height == o.height;
        }
    };

    void paintAndCheck (QuillaneEditor& editor, FuzzedDataProvider& in)
    {
        const ViewState before (editor);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, editor.getWidth()), juce::jmax (1, editor.getHeight()), true);

        {
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }

        Fuzz::require (ViewState (editor) == before, "paint changed the editor's state");

        // The background is opaque, so nothing drawn over it can leave a hole.
        for (int i = 0; i < 8; ++i)
        {
            const auto x = in.ConsumeIntegralInRange (0, image.getWidth() - 1);
            const auto y = in.ConsumeIntegralInRange (0, image.getHeight() - 1);
            Fuzz::require (image.getPixelAt (x, y).getAlpha() == 255, "paint left a pixel of the window uncovered");
        }
    }

    int expectedHit (const QuillaneEditor& editor, juce::Point<float> p)
    {
        for (int i = (int) editor.notesView.size() - 1; i >= 0; --i)
        {
            const auto& note = editor.notesView[(size_t) i];

            if (note.chord == editor.chordMode && editor.noteLabelBounds (note).expanded (2.0f).contains (p))
                return i;
        }

        return -1;
    }

    void checkGeometry (const QuillaneEditor& editor, FuzzedDataProvider& in)
    {
        const auto height = (float) editor.getHeight();
        Fuzz::require (sameBits (editor.chordFontHeight(), juce::jmax ((height - 26.0f - 26.0f) * 0.55f, 18.0f)),
                       "chord font height off its formula");

        for (const auto& note : editor.notesView)
        {
            const auto r = editor.noteLabelBounds (note);
            const auto x = (float) editor.ppqToX (note.ppq);
            const auto left = r.getX();
            Fuzz::require (std::memcmp (&x, &left, sizeof (x)) == 0 || (std::isnan (x) && std::isnan (left)),
                           "a label does not start at its note's position");

            if (height < 64.0f) // below any size the host may give, the chord label has no height left
                continue;

            if (editor.chordMode)
                Fuzz::require (r.getY() == 32.0f && r.getHeight() == height - 26.0f - 26.0f - 12.0f && r.getWidth() >= 40.0f,
                               "chord label off its layout");
            else
                Fuzz::require (r.getY() == 36.0f && r.getHeight() == 20.0f && r.getWidth() >= 40.0f && r.getWidth() <= 220.0f,
                               "note label off its layout");
        }

        for (int i = 0; i < 4; ++i)
        {
            const juce::Point<float> p ((float) in.ConsumeIntegralInRange (-50, editor.getWidth() + 50),
                                        (float) in.ConsumeIntegralInRange (0, editor.getHeight()));
            Fuzz::require (editor.hitTestNote (p) == expectedHit (editor, p), "hit test does not find the topmost label");
        }
    }

    void checkFollow (const QuillaneEditor& editor, double startBefore)
    {
        Fuzz::require (editor.viewStartPpq >= 0.0 && std::isfinite (editor.viewStartPpq),
                       "the view start left the range 0 to a finite position");

        const auto& t = editor.transport;

        if (! (editor.followPlayhead && t.isPlaying && std::isfinite (t.ppqPosition)))
        {
            Fuzz::require (sameBits (editor.viewStartPpq, startBefore), "the view moved without following");
            return;
        }

        const auto expected = juce::jmax (0.0, t.ppqPosition - ((double) editor.getWidth() / editor.pixelsPerBeat)
                                                                   * (editor.chordMode ? 0.1 : 0.3));
        // On the whole pixel nearest to that place, so that the lane moves by whole pixels.
        const auto column = expected * editor.pixelsPerBeat;
        Fuzz::require (std::abs (editor.viewStartPpq * editor.pixelsPerBeat - column) <= 0.5 + 1.0e-9 * juce::jmax (1.0, std::abs (column)),
                       "following put the playhead off its place");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    QuillaneProcessor processor;
    processor.transport = consumeTransport (in);
    processor.notes = consumeNotes (in);

    QuillaneEditor editor (processor);
    editor.setSize (in.ConsumeBool() ? 900 : in.ConsumeIntegralInRange (1, 4000),
                    in.ConsumeBool() ? 140 : in.ConsumeIntegralInRange (1, 400));

    // What a host can bring about: any transport and notes, the view as the
    // editor keeps it.
    editor.followPlayhead = in.ConsumeBool();
    editor.chordMode = in.ConsumeBool();
    editor.pixelsPerBeat = in.ConsumeFloatingPointInRange (6.0, 400.0);
    editor.viewStartPpq = in.ConsumeBool() ? 0.0 : in.ConsumeFloatingPointInRange (0.0, 1.0e6);
    const auto startBefore = editor.viewStartPpq;

    editor.timerCallback();
    Fuzz::require (sameTransport (editor.transport, processor.transport), "the tick copied another transport");
    Fuzz::require (sameNotes (editor.notesView, processor.notes), "the tick copied other notes");
    checkFollow (editor, startBefore);
    checkGeometry (editor, in);
    paintAndCheck (editor, in);

    // Beyond what the editor lets happen: any view values, any indices.
    editor.pixelsPerBeat = in.ConsumeBool() ? Fuzz::consumeNastyDouble (in) : editor.pixelsPerBeat;
    editor.viewStartPpq = in.ConsumeBool() ? Fuzz::consumeNastyDouble (in) : editor.viewStartPpq;
    editor.dragIndex = in.ConsumeIntegralInRange (-2, (int) editor.notesView.size() + 1);
    editor.editingIndex = in.ConsumeIntegralInRange (-2, (int) editor.notesView.size() + 1);
    editor.transport = consumeTransport (in);
    paintAndCheck (editor, in);

    // The chords as numbers, in a set key or in the keys found, or as capo shapes.
    editor.setChordView ({ in.ConsumeBool(), in.ConsumeIntegralInRange (0, ChordDisplay::maxCapo) });
    if (in.ConsumeBool())
        processor.setSongKey (MusicalKey::fromIndex (in.ConsumeIntegralInRange (0, MusicalKey::numKeys - 1)));
    paintAndCheck (editor, in);

    editor.editingIndex = -1; // the editor would commit an edit it never opened
    return 0;
}
