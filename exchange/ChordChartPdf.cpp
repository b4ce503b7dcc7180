/*
 * Draws a laid-out chart into memory as a PDF and writes it to a file only once the drawing has
 * succeeded. exportFile gets the layout from ChartDetails, render opens a cairo surface over a
 * memory stream, and the draw functions fill it page by page within the rectangles of
 * ChartPageLayout. They share one cairo context, whose font, colour, clip and line cap stay set
 * between calls, so each function that changes the clip, cap or colour puts it back.
 */
#include "ChordChartPdf.h"

#include "Interchange.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>

namespace ChordChartPdf
{
    namespace
    {
        constexpr const char* fontFamily = "DejaVu Sans";
        constexpr double chordPadding = 5.0;

        // Two overloads let one deleter serve both the surface and the context pointers.
        struct CairoDeleter
        {
            void operator() (cairo_surface_t* s) const { cairo_surface_destroy (s); }
            void operator() (cairo_t* c) const { cairo_destroy (c); }
        };

        // Cairo calls this with each piece of the PDF it produces; closure is the stream that
        // render passed in. A failed write is returned as a status, which puts the surface into an
        // error state that render checks at the end.
        cairo_status_t appendToStream (void* closure, const unsigned char* data, unsigned int length)
        {
            return static_cast<juce::MemoryOutputStream*> (closure)->write (data, length) ? CAIRO_STATUS_SUCCESS
                                                                                             : CAIRO_STATUS_WRITE_ERROR;
        }

        void setFont (cairo_t* cr, double size, bool bold)
        {
            cairo_select_font_face (cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size (cr, size);
        }

        double textWidth (cairo_t* cr, const juce::String& text)
        {
            cairo_text_extents_t extents;
            cairo_text_extents (cr, text.toRawUTF8(), &extents);
            // The advance, unlike the inked width, counts the space around the letters, so it
            // tells where following text would start.
            return extents.x_advance;
        }

        void showText (cairo_t* cr, double x, double baseline, const juce::String& text)
        {
            cairo_move_to (cr, x, baseline);
            cairo_show_text (cr, text.toRawUTF8());
        }

        /** The largest size from largest down to smallest at which text fits width. */
        double fittingSize (cairo_t* cr, const juce::String& text, double width, double largest, double smallest, bool bold)
        {
            // Text is measured once at the largest size and scaled in proportion: 100 points wide
            // at size 14 in a width of 70 gives 9.8. At the smallest size the text may still be
            // too wide, so the callers clip it. The font is left set at the result, ready for the
            // showText that follows.
            setFont (cr, largest, bold);
            const auto natural = textWidth (cr, text);
            const auto size = natural > width && natural > 0.0 ? std::max (smallest, largest * width / natural) : largest;
            setFont (cr, size, bold);
            return size;
        }

        void line (cairo_t* cr, double x1, double y1, double x2, double y2, double width)
        {
            cairo_set_line_width (cr, width);
            cairo_move_to (cr, x1, y1);
            cairo_line_to (cr, x2, y2);
            cairo_stroke (cr);
        }

        /** The one-bar repeat: a slanted stroke between two dots. */
        void drawSimile (cairo_t* cr, juce::Rectangle<double> cell)
        {
            const auto centre = cell.getCentre();
            // Half the stroke's height; a row 22 points high gives 7.92, so the sign spans about
            // 16 points before its line width.
            const auto s = cell.getHeight() * 0.36;

            cairo_set_line_cap (cr, CAIRO_LINE_CAP_ROUND);
            line (cr, centre.x - s * 0.8, centre.y + s, centre.x + s * 0.8, centre.y - s, s * 0.32);
            // The cap stays in the context, so without this the bar lines drawn next would get
            // round ends beyond the row.
            cairo_set_line_cap (cr, CAIRO_LINE_CAP_BUTT);

            for (const auto sign : { -1.0, 1.0 })
            {
                // An arc is joined by a line to the current point if there is one; a new sub-path
                // makes sure there is none.
                cairo_new_sub_path (cr);
                cairo_arc (cr, centre.x + sign * s * 0.85, centre.y + sign * s * 0.55, s * 0.22, 0.0, 2.0 * juce::MathConstants<double>::pi);
                cairo_fill (cr);
            }
        }

        void drawHeader (cairo_t* cr, const ChartPageLayout& page, const ChartDetails& details, const TransportSnapshot& transport)
        {
            const auto header = page.headerBounds();
            // The clip cuts a title that is too wide even at 10 points. It must be undone before
            // the rule is drawn, since that lies 2 points below the header's rectangle.
            cairo_save (cr);
            cairo_rectangle (cr, header.getX(), header.getY(), header.getWidth(), header.getHeight());
            cairo_clip (cr);
            fittingSize (cr, details.title, header.getWidth(), ChartPageLayout::titleFontSize, 10.0, true);
            showText (cr, header.getX(), header.getY() + ChartPageLayout::titleFontSize * 0.9, details.title);

            // The key is the only optional entry; joining a list keeps the gaps right with or
            // without it.
            juce::StringArray info;

            if (details.keyName.isNotEmpty())
                info.add ("Key: " + details.keyName);

            info.add ("Tempo: " + ChartDetails::tempoText (transport) + " BPM");
            info.add ("Time: " + ChartDetails::timeText (transport));

            setFont (cr, ChartPageLayout::infoFontSize, false);
            showText (cr, header.getX(), header.getBottom() - 4.0, info.joinIntoString ("     "));
            cairo_restore (cr);
            line (cr, header.getX(), header.getBottom() + 2.0, header.getRight(), header.getBottom() + 2.0, 0.6);
        }

        void drawSection (cairo_t* cr, juce::Rectangle<double> box, const juce::String& name)
        {
            // The outline is stroked before the clip is set, because half of its line width falls
            // outside the box and would be cut away.
            cairo_set_line_width (cr, 1.0);
            cairo_rectangle (cr, box.getX(), box.getY(), box.getWidth(), box.getHeight());
            cairo_stroke (cr);

            // The 6 points are a margin of 3 on each side, matching the text's start below. A box
            // is 68 points wide, which leaves 62 for the name.
            const auto size = fittingSize (cr, name, box.getWidth() - 6.0, ChartPageLayout::sectionFontSize, 5.0, true);
            cairo_save (cr);
            cairo_rectangle (cr, box.getX(), box.getY(), box.getWidth(), box.getHeight());
            cairo_clip (cr);
            // Text is placed by its baseline, so it goes a little below the centre, in proportion
            // to the font size, to look centred at whatever size was chosen.
            showText (cr, box.getX() + 3.0, box.getCentreY() + size * 0.36, name);
            cairo_restore (cr);
        }

        void drawBar (cairo_t* cr, juce::Rectangle<double> cell, const ChartLayout::Bar& bar, int beatsPerBar)
        {
            // A repeat has no chords of its own in the layout, so the sign is all there is to
            // draw.
            if (bar.repeat)
            {
                drawSimile (cr, cell);
                return;
            }

            const auto inner = cell.withTrimmedLeft (chordPadding);
            // Chords stand in proportion to their beat. On US Letter with four bars to a row a
            // cell is 114 points wide and 109 after the padding, so beat 2 of 4 starts 54.5 points
            // into the inner part.
            const auto xOf = [&] (double beat) { return inner.getX() + inner.getWidth() * beat / beatsPerBar; };

            for (size_t i = 0; i < bar.chords.size(); ++i)
            {
                const auto& chord = bar.chords[i];
                const auto x = xOf (chord.beat);
                // A chord may use the space up to the next chord, or to the bar line if it is the
                // last. With chords on beats 0 and 2 of that bar the first has 54.5 points, less 3
                // for a gap.
                const auto end = i + 1 < bar.chords.size() ? xOf (bar.chords[i + 1].beat) : cell.getRight();
                const auto size = fittingSize (cr, chord.text, end - x - 3.0, ChartPageLayout::chordFontSize,
                                               ChartPageLayout::smallestChordFontSize, true);

                // A chord too long even at the smallest size is cut at the next one rather than written over it.
                cairo_save (cr);
                // Two chords on the same beat leave no width; the clamp then gives an empty clip,
                // where a negative width would open a strip to the left of x.
                cairo_rectangle (cr, x, cell.getY(), std::max (0.0, end - x - 1.0), cell.getHeight());
                cairo_clip (cr);
                showText (cr, x, cell.getCentreY() + size * 0.36, chord.text);
                cairo_restore (cr);
            }
        }

        void drawRow (cairo_t* cr, const ChartPageLayout& page, int rowIndex, const ChartLayout::Row& row,
                      int beatsPerBar, bool lastRow)
        {
            if (row.section.isNotEmpty())
                drawSection (cr, page.sectionBoxBounds (rowIndex), row.section);

            const auto bounds = page.rowBounds (rowIndex);

            for (size_t i = 0; i < row.bars.size(); ++i)
            {
                const auto cell = page.barBounds (rowIndex, (int) i);
                // Each bar draws only its left line, which also closes the bar before it; the
                // row's last line is drawn after the loop.
                line (cr, cell.getX(), bounds.getY(), cell.getX(), bounds.getBottom(), 1.0);
                drawBar (cr, cell, row.bars[i], beatsPerBar);
            }

            // The index one past the last bar gives the left edge of the cell that would follow,
            // so a short row closes right after its last bar.
            const auto end = page.barBounds (rowIndex, (int) row.bars.size()).getX();

            if (lastRow)
            {
                // The final double bar: a thin line, then a thick one that covers from 2.25 points
                // before the end to 0.25 after it, leaving a narrow gap between the two.
                line (cr, end - 4.0, bounds.getY(), end - 4.0, bounds.getBottom(), 1.0);
                line (cr, end - 1.0, bounds.getY(), end - 1.0, bounds.getBottom(), 2.5);
            }
            else
            {
                line (cr, end, bounds.getY(), end, bounds.getBottom(), 1.0);
            }
        }

        void drawFooter (cairo_t* cr, const ChartPageLayout& page, const juce::String& title, int pageIndex)
        {
            const auto footer = page.footerBounds();
            const auto text = title + " - page " + juce::String (pageIndex + 1) + " of " + juce::String (page.getNumPages());
            cairo_set_source_rgb (cr, 0.4, 0.4, 0.4);
            // The font has to be set before textWidth measures the text, since the right alignment
            // depends on that width.
            setFont (cr, ChartPageLayout::footerFontSize, false);
            showText (cr, footer.getRight() - textWidth (cr, text), footer.getBottom() - 2.0, text);
            // Render sets black only once, before the first page, so the next page would otherwise
            // be drawn in grey.
            cairo_set_source_rgb (cr, 0.0, 0.0, 0.0);
        }
    }

    juce::MemoryBlock render (const ChartLayout& chart, const ChartDetails& details,
                              const TransportSnapshot& transport, ChartPaper::Size paper)
    {
        const auto& rows = chart.getRows();
        const ChartPageLayout page (paper, (int) rows.size(), chart.getBarsPerRow());

        // Declared before the surface so that it is destroyed after it: cairo may still write
        // through appendToStream while the surface is being destroyed, also on an early return.
        juce::MemoryOutputStream out;
        std::unique_ptr<cairo_surface_t, CairoDeleter> surface (
            cairo_pdf_surface_create_for_stream (appendToStream, &out, page.getPageWidth(), page.getPageHeight()));
        cairo_pdf_surface_set_metadata (surface.get(), CAIRO_PDF_METADATA_TITLE, details.title.toRawUTF8());
        cairo_pdf_surface_set_metadata (surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quillane");

        {
            // The inner scope releases the context before the surface is finished.
            std::unique_ptr<cairo_t, CairoDeleter> cr (cairo_create (surface.get()));
            cairo_set_source_rgb (cr.get(), 0.0, 0.0, 0.0);

            for (int p = 0; p < page.getNumPages(); ++p)
            {
                if (p == 0)
                    drawHeader (cr.get(), page, details, transport);

                // The index over the whole chart is kept because it gives both the row's place on
                // its page and whether it is the last row, which gets the final double bar.
                for (int r = 0; r < (int) rows.size(); ++r)
                    if (page.pageOfRow (r) == p)
                        drawRow (cr.get(), page, r, rows[(size_t) r], chart.getBeatsPerBar(), r + 1 == (int) rows.size());

                drawFooter (cr.get(), page, details.title, p);
                cairo_show_page (cr.get());
            }

            // Cairo keeps the first error and ignores later drawing, so one check after all pages
            // covers every call on the context.
            if (cairo_status (cr.get()) != CAIRO_STATUS_SUCCESS)
                return {};
        }

        // Finishing writes the rest of the PDF to the stream, so it must come before the block is
        // taken. Errors from these last writes appear only in the surface's status, hence the
        // second check.
        cairo_surface_finish (surface.get());

        if (cairo_surface_status (surface.get()) != CAIRO_STATUS_SUCCESS)
            return {};

        return out.getMemoryBlock();
    }

    juce::Result exportFile (std::vector<Note> notes, const TransportSnapshot& transport, const juce::File& file,
                             const ChartDetails& details, ChartPaper::Size paper)
    {
        juce::String problem;
        const auto chart = details.layOut (std::move (notes), transport, problem);

        // The problem is a clause without a full stop, so the message reads "... was not written:
        // the chart would have 4200 bars, more than the 4000 that a chart holds."
        if (! chart)
            return juce::Result::fail (Interchange::fileNamed (file) + " was not written: " + problem + ".");

        const auto pdf = render (*chart, details, transport, paper);

        // An empty block is how render reports failure; returning here leaves the file unwritten.
        if (pdf.isEmpty())
            return juce::Result::fail (Interchange::fileNamed (file) + " was not written: the chart could not be drawn.");

        return Interchange::writeFile (file, pdf);
    }
}
