/*
 * Works out from the notes, the playhead and the time signature which chords, section text and
 * beat marks to show, and draws them into a lane rectangle. paint runs the whole path: momentAt
 * picks note indices and counts beats, layOutLines sizes and places the two chord texts, and
 * paintBeats draws the marks from those counts. Line objects carry the shaped glyphs along that
 * path, so the glyphs that were measured are the ones drawn. layOut takes the same layout step for
 * texts given by the caller and draws nothing. Apart from the cached capital-height ratio, no
 * state is kept between calls.
 */
#include "PlayAlongView.h"

#include "LaneGeometry.h"

#include <cmath>

namespace PlayAlongView
{
    namespace
    {
        // The lane's own colours, so that the view reads as the same lane.
        namespace Palette
        {
            const juce::Colour currentBar (0xff4fa3ff);
            const juce::Colour nextBar (0xff8a8fa3);
            const juce::Colour currentText = juce::Colours::white;
            const juce::Colour nextText = juce::Colours::white.withAlpha (0.55f);
            const juce::Colour section = juce::Colours::white.withAlpha (0.7f);
            const juce::Colour beatToCome (0xff4fa3ff);
            const juce::Colour beatPassed = juce::Colour (0xff8a8fa3).withAlpha (0.3f);
        }

        // As the lane's active chord: a playhead a hair before a chord is already at it.
        constexpr double tolerance = 0.000001;
        // Bounds the count, so that a chord placed extremely far away still gives an int that the
        // mark arithmetic can work with.
        constexpr int maxBeats = 1 << 24;
        constexpr float nextScale = 0.5f;
        // Also the floor for a very low lane, where the room between the section and the beat
        // marks can come out negative.
        constexpr float minFontHeight = 4.0f;

        int toCount (double value)
        {
            // Written as a negated comparison so that NaN lands here too and gives 0.
            if (! (value > 0.0))
                return 0;
            // The range is tested before the cast, because converting a double beyond int's range
            // is undefined. Infinity ends at maxBeats as well.
            return value >= (double) maxBeats ? maxBeats : (int) value;
        }

        juce::Font chordFont (float height) { return juce::Font (juce::FontOptions (height).withStyle ("Bold")); }

        /** A text shaped once, at the origin, for measuring and drawing. */
        struct Line
        {
            juce::String text;
            juce::GlyphArrangement glyphs;
            float fontHeight = 0.0f, width = 0.0f;
            bool shown = false;

            // Rebuilds the glyphs from text, so text must be set first. The baseline starts at the
            // origin, which lets paint place the line by a translation alone.
            void shape (float height)
            {
                fontHeight = height;
                glyphs.clear();
                glyphs.addLineOfText (chordFont (height), text, 0.0f, 0.0f);
                width = glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), true).getWidth();
            }

            /** Sets the text smaller until it is no wider than room. Widths grow about
                in proportion to the height, so one or two steps suffice. */
            void fit (float room)
            {
                // Each step scales the height by room / width: 40 high and 200 wide in a room of
                // 100 becomes 20. If that still measures 102, the next step takes 20 * 100 / 102 *
                // 0.97, about 19; the extra 3 percent allows for widths that do not shrink quite
                // in proportion. At minFontHeight the loop stops, whatever the width.
                for (int attempt = 0; attempt < 3 && width > room && fontHeight > minFontHeight; ++attempt)
                    shape (juce::jmax (minFontHeight, fontHeight * juce::jmax (0.0f, room) / width * (attempt == 0 ? 1.0f : 0.97f)));
            }
        };

        /** Height of a capital letter above the baseline, as a share of the chord font's height. */
        float capHeightRatio()
        {
            // Measured on first use and then kept, so that laying out a lane does not build a
            // glyph outline each time.
            static const float ratio = []
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (chordFont (100.0f), "H", 0.0f, 0.0f);
                juce::Path outline;
                glyphs.createPath (outline);
                // y grows downwards, so the top of an H standing on baseline 0 is negative: at
                // font height 100, a top of -72 gives 0.72. An empty outline gives 0, fails the
                // range test and yields 0.7 instead.
                const auto top = -outline.getBounds().getY() / 100.0f;
                return top > 0.2f && top < 1.0f ? top : 0.7f;
            }();
            return ratio;
        }

        // Below the baseline, chord symbols only reach down with parentheses and slashes.
        constexpr float descentShare = 0.14f;

        /** The lane's proportions; every size follows the lane's height. */
        struct Metrics
        {
            explicit Metrics (juce::Rectangle<float> lane)
            {
                const auto h = lane.getHeight();
                pad = juce::jlimit (3.0f, 18.0f, h * 0.06f);
                side = juce::jlimit (8.0f, 40.0f, h * 0.12f);
                sectionHeight = juce::jlimit (10.0f, 34.0f, h * 0.15f);
                beatHeight = juce::jlimit (6.0f, 30.0f, h * 0.11f);
                barWidth = juce::jlimit (3.0f, 6.0f, h * 0.018f);
                textGap = juce::jmax (6.0f, h * 0.04f);
                chordGap = juce::jmax (10.0f, h * 0.1f);
                right = lane.getRight() - side * 0.5f;

                // The capitals fill the room between the section and the beat marks.
                const auto capTop = lane.getY() + pad + sectionHeight + h * 0.04f;
                const auto beatTop = lane.getBottom() - pad - beatHeight;
                // For a lane 200 high at y 0 and a capital ratio of 0.7, capTop is 12 + 30 + 8 =
                // 50 and beatTop is 200 - 12 - 22 = 166. The font height is then 116 / 0.84, about
                // 138, and the baseline about 146.7, which puts the capitals' top at 50 and the
                // end of the descent at 166.
                chordFontHeight = juce::jmax (minFontHeight, (beatTop - capTop) / (capHeightRatio() + descentShare));
                baseline = beatTop - chordFontHeight * descentShare;
            }

            float pad, side, sectionHeight, beatHeight, barWidth, textGap, chordGap, right, chordFontHeight, baseline;
        };

        /** The accent bar beside a chord set at this font height: from its capitals' top to below the baseline. */
        juce::Rectangle<float> accentBar (float x, float width, float baseline, float fontHeight)
        {
            const auto top = baseline - fontHeight * (capHeightRatio() + 0.04f);
            return { x, top, width, baseline + fontHeight * descentShare * 0.6f - top };
        }

        // Shapes and fits the lines it is given, so afterwards their glyphs match the returned
        // layout. The fields of a chord that is not shown keep their zero defaults.
        Layout layOutLines (juce::Rectangle<float> lane, Line& current, Line& next)
        {
            const Metrics m (lane);
            Layout layout;

            const auto barX = lane.getX() + m.side;
            const auto textX = barX + m.barWidth + m.textGap;
            layout.baseline = m.baseline;
            layout.section = { textX, lane.getY() + m.pad, juce::jmax (0.0f, m.right - textX), m.sectionHeight };
            layout.beatRow = { textX, lane.getBottom() - m.pad - m.beatHeight, juce::jmax (0.0f, m.right - textX), m.beatHeight };

            // Both lines are shaped at full size before either is fitted, because the current
            // chord's room depends on the next one's width.
            if (current.shown)
                current.shape (m.chordFontHeight);
            if (next.shown)
                next.shape (m.chordFontHeight * nextScale);

            // Room that the next chord's bar and gap take before its text; with no current
            // chord the next one takes the current one's place, so that its text lines up.
            const auto nextLead = current.shown ? m.barWidth + juce::jmax (4.0f, m.textGap * 0.6f) : textX - barX;
            const auto room = m.right - textX;

            if (current.shown)
            {
                const auto nextBlock = next.shown ? m.chordGap + nextLead + next.width : 0.0f;
                // The current chord gives way to the next one, but not below 60 percent of the
                // room. With room 400, a gap of 20, a lead of 10 and a next chord 200 wide, 170
                // would be left, so it gets 240; the next chord must then fit into the remaining
                // 130.
                current.fit (next.shown ? juce::jmax (room * 0.6f, room - nextBlock) : room);
                // This bar keeps the lane's full chord height even when the text was set smaller,
                // while the next chord's bar follows its fitted height.
                layout.currentBar = accentBar (barX, m.barWidth, layout.baseline, m.chordFontHeight);
                layout.currentX = textX;
                layout.currentWidth = current.width;
                layout.currentFontHeight = current.fontHeight;
            }

            if (next.shown)
            {
                // Needs the current chord's fitted width, so it has to come after current.fit.
                const auto nextBarX = current.shown ? textX + current.width + m.chordGap : barX;
                next.fit (m.right - (nextBarX + nextLead));
                layout.nextBar = accentBar (nextBarX, m.barWidth, layout.baseline, next.fontHeight);
                layout.nextX = nextBarX + nextLead;
                layout.nextWidth = next.width;
                layout.nextFontHeight = next.fontHeight;
            }

            return layout;
        }

        void paintBeats (juce::Graphics& g, const Moment& moment, int numerator, juce::Rectangle<float> row)
        {
            if (moment.beats <= 0 || row.getWidth() <= 0.0f)
                return;

            const auto h = row.getHeight();
            const auto minPitch = juce::jmax (5.0f, h * 0.9f);
            const auto maxPitch = h * 2.2f;
            const auto labelFont = juce::Font (juce::FontOptions (juce::jmax (11.0f, h)));

            // More beats than fit: show those from the playhead's beat on, and how many follow.
            auto width = row.getWidth();
            auto shown = juce::jmin (moment.beats, juce::jmax (1, (int) (width / minPitch)));
            int first = 0;
            juce::String more;

            // The first "+" label is provisional and serves to measure the space to set aside.
            // With 16 beats, h 20 and a row 200 wide, 11 marks fit; a label 22 wide leaves 158, so
            // 8 are shown. With 3 beats passed, first is 3 and the final label is +5.
            if (shown < moment.beats)
            {
                more = "+" + juce::String (moment.beats - shown);
                width -= juce::GlyphArrangement::getStringWidth (labelFont, more) + h;
                shown = juce::jmax (1, (int) (width / minPitch));
                first = juce::jlimit (0, moment.beats - shown, moment.beatsPassed);
                more = "+" + juce::String (moment.beats - first - shown);
            }

            // A bar's first beat stands a little apart, so that bars can be counted at a glance.
            int barStarts = 0;
            // Must count the same marks that get a gap in the drawing loop, or the row would not
            // fill its width as planned. The first mark shown is skipped in both, as it has
            // nothing to stand apart from.
            for (int i = first + 1; i < first + shown; ++i)
                barStarts += markStartsBar (moment, i, numerator) ? 1 : 0;

            // Each bar start takes half a pitch more: 8 marks with 2 bar starts in a width of 158
            // give 158 / 9, about 17.6. maxPitch keeps a few marks from being stretched across the
            // row.
            const auto pitch = juce::jmin (maxPitch, width / ((float) shown + 0.5f * (float) barStarts));
            const auto markHeight = h * 0.55f;
            const auto y = row.getCentreY() - markHeight * 0.5f;
            auto x = row.getX();

            for (int i = first; i < first + shown; ++i)
            {
                if (i > first && markStartsBar (moment, i, numerator))
                    x += pitch * 0.5f;

                g.setColour (i < moment.beatsPassed ? Palette::beatPassed : Palette::beatToCome);
                const auto mark = juce::Rectangle<float> (x, y, pitch * 0.7f, markHeight);
                g.fillRoundedRectangle (mark, juce::jmin (mark.getWidth(), mark.getHeight()) * 0.3f);
                x += pitch;
            }

            // Near the end of the count first is held at beats - shown, so no marks follow and the
            // label is left out.
            if (first + shown < moment.beats)
            {
                g.setColour (Palette::section);
                g.setFont (labelFont);
                g.drawText (more, juce::Rectangle<float> (x + h * 0.3f, row.getY(), row.getRight() - x, h),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    Moment momentAt (const std::vector<Note>& notes, double playheadPpq, int numerator, int denominator)
    {
        Moment moment;
        const auto at = playheadPpq + tolerance;

        // Looks at all the notes, so they need not be sorted by position.
        for (int i = 0; i < (int) notes.size(); ++i)
        {
            const auto& note = notes[(size_t) i];

            if (note.ppq <= at)
            {
                auto& latest = note.chord ? moment.currentChord : moment.section;

                if (latest < 0 || note.ppq >= notes[(size_t) latest].ppq)
                    latest = i;
            }
            else if (note.chord && note.ppq > at
                     && (moment.nextChord < 0 || note.ppq <= notes[(size_t) moment.nextChord].ppq))
            {
                // Of chords at the same place, the later index is the one that will sound.
                moment.nextChord = i;
            }
        }

        // Leaves beats at 0, on which paintBeats returns at once.
        if (numerator <= 0 || denominator <= 0 || moment.nextChord < 0)
            return moment;

        moment.beatLength = 4.0 / denominator;
        const auto nextPpq = notes[(size_t) moment.nextChord].ppq;

        if (moment.currentChord >= 0)
        {
            moment.firstBeatPpq = notes[(size_t) moment.currentChord].ppq;
            // A started beat counts whole: from 0 to 3.5 in 4/4 gives 4 marks. Taking off the
            // tolerance keeps a rounding error, such as 4.0000001, from adding a fifth.
            moment.beats = juce::jmax (1, toCount (std::ceil ((nextPpq - moment.firstBeatPpq) / moment.beatLength - tolerance)));
            // At playhead 2.25 two marks are passed. The cap leaves the last mark unpassed when
            // rounding would already count it just before the change.
            moment.beatsPassed = juce::jmin (moment.beats - 1,
                                             toCount (std::floor ((playheadPpq - moment.firstBeatPpq) / moment.beatLength + tolerance)));
        }
        else
        {
            moment.beats = juce::jmax (1, toCount (std::ceil ((nextPpq - playheadPpq) / moment.beatLength - tolerance)));
            // Counted back from the chord, so the marks end exactly on it: with the playhead at
            // 1.5 and the chord at 4 in 4/4, there are 3 marks and the first is at 1.
            moment.firstBeatPpq = nextPpq - moment.beats * moment.beatLength;
        }

        return moment;
    }

    bool markStartsBar (const Moment& moment, int mark, int numerator)
    {
        if (numerator <= 0)
            return false;

        // The mark's position in bars, which is whole at a bar line: in 3/4 with the first mark at
        // 1, mark 2 lies at 3 / 3 = 1 and starts a bar. The tolerance absorbs rounding in either
        // direction.
        const auto bars = (moment.firstBeatPpq + mark * moment.beatLength) / (numerator * moment.beatLength);
        return std::abs (bars - std::round (bars)) < tolerance;
    }

    // Uses the texts as given, whereas paint first passes a chord's text through
    // LaneGeometry::labelText.
    Layout layOut (juce::Rectangle<float> lane, const juce::String& currentText, const juce::String& nextText)
    {
        Line current, next;
        current.text = currentText;
        current.shown = currentText.isNotEmpty();
        next.text = nextText;
        next.shown = nextText.isNotEmpty();
        return layOutLines (lane, current, next);
    }

    void paint (juce::Graphics& g, juce::Rectangle<float> lane, const std::vector<Note>& notes,
                double playheadPpq, int numerator, int denominator)
    {
        if (lane.isEmpty())
            return;

        const auto moment = momentAt (notes, playheadPpq, numerator, denominator);
        Line current, next;

        if (moment.currentChord >= 0)
        {
            current.text = LaneGeometry::labelText (notes[(size_t) moment.currentChord].text);
            // Set by the index rather than the text, so a chord whose label is empty still gets
            // its bar.
            current.shown = true;
        }

        if (moment.nextChord >= 0)
        {
            next.text = LaneGeometry::labelText (notes[(size_t) moment.nextChord].text);
            next.shown = true;
        }

        const auto layout = layOutLines (lane, current, next);
        // Must come before the clip is reduced, so that the caller's clip, colour and font return
        // when paint ends.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (lane.getSmallestIntegerContainer());

        if (moment.section >= 0)
        {
            g.setColour (Palette::section);
            g.setFont (juce::Font (juce::FontOptions (layout.section.getHeight())));
            g.drawText (notes[(size_t) moment.section].text, layout.section, juce::Justification::centredLeft, true);
        }

        if (current.shown)
        {
            g.setColour (Palette::currentBar);
            g.fillRect (layout.currentBar);
            g.setColour (Palette::currentText);
            current.glyphs.draw (g, juce::AffineTransform::translation (layout.currentX, layout.baseline));
        }

        if (next.shown)
        {
            g.setColour (Palette::nextBar);
            g.fillRect (layout.nextBar);
            g.setColour (Palette::nextText);
            next.glyphs.draw (g, juce::AffineTransform::translation (layout.nextX, layout.baseline));
        }

        paintBeats (g, moment, numerator, layout.beatRow);
    }
}
