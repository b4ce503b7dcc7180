#include "OcclusionMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The renderer places edges in steps of 1/256 pixel, a glyph's twice: once when
    // its edge table is made at the origin, once when that is moved to its place.
    constexpr float glyphPlacementSlack = 1.0f / 128.0f;

    // How far right of the exact start hiddenFrom answers, so that arithmetic on
    // its answer cannot round to the left of that start.
    constexpr float startNudge = 1.0f / 1024.0f;

    juce::Rectangle<float> fromEdges (float left, float top, float right, float bottom)
    {
        return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    }

    /** The first of the stretches, ordered by start, that starts after x. */
    template <typename Spans>
    auto startingAfter (Spans& spans, float x)
    {
        return std::upper_bound (spans.begin(), spans.end(), x, [] (float value, const auto& span) { return value < span.first; });
    }
}

OcclusionMap::PixelGrid OcclusionMap::PixelGrid::of (juce::Graphics& g)
{
    auto& context = g.getInternalContext();
    PixelGrid result;

    const auto scale = context.getPhysicalPixelScaleFactor();
    result.margin = context.isVectorDevice() || ! (scale > 0.0f) ? std::numeric_limits<float>::infinity()
                                                                  : juce::jmax (1.0f, 1.0f / scale);

    const auto clip = context.getClipBounds();
    result.clipRight = (float) clip.getRight();
    result.clipLeft = (float) clip.getX();
    result.clipTop = (float) clip.getY();
    result.clipBottom = (float) clip.getBottom();

    if (clip.isEmpty() || ! std::isfinite (result.margin))
        return result;

    // The clip is kept in device pixels: a unit square that comes back from it whole
    // has its corners on pixel edges, and then so has every integer coordinate.
    const juce::Rectangle<int> unit (clip.getX(), clip.getY(), 1, 1);
    context.saveState();
    result.aligned = context.clipToRectangle (unit) && context.getClipBounds() == unit;
    context.restoreState();
    return result;
}

OcclusionMap::OcclusionMap (PixelGrid pixelGrid) : grid (pixelGrid)
{
}

juce::Rectangle<float> OcclusionMap::touchedBy (juce::Rectangle<float> r) const
{
    // The renderer moves an edge to a step of 1/256 pixel, which never takes it
    // past the next whole pixel: the pixels it touches end at the edge's ceiling.
    if (grid.aligned)
        return fromEdges (std::floor (r.getX()), std::floor (r.getY()), std::ceil (r.getRight()), std::ceil (r.getBottom()));

    return r.expanded (reach());
}

float OcclusionMap::reach() const
{
    // A pixel that drawing in r touches reaches into r, give or take those steps.
    return grid.margin * (1.0f + glyphPlacementSlack);
}

juce::Rectangle<float> OcclusionMap::coveredBy (juce::Rectangle<float> r) const
{
    if (grid.aligned)
        return fromEdges (std::ceil (r.getX()), std::ceil (r.getY()), std::floor (r.getRight()), std::floor (r.getBottom()));

    // A pixel that reaches into r shrunk by a pixel lies wholly inside r.
    const auto left = r.getX() + grid.margin, right = r.getRight() - grid.margin;
    const auto top = r.getY() + grid.margin, bottom = r.getBottom() - grid.margin;
    return left < right && top < bottom ? fromEdges (left, top, right, bottom) : juce::Rectangle<float>();
}

void OcclusionMap::addOpaque (juce::Rectangle<float> core)
{
    // The renderer lays out a path's edges within the clip's bounds and moves an edge
    // beyond them just inside, so a fill leaves the last column of the clip a trace short.
    const auto covered = coveredBy (core.withRight (juce::jmin (core.getRight(), grid.clipRight - 1.0f)));

    if (covered.isEmpty())
        return;

    auto band = std::find_if (bands.begin(), bands.end(), [&] (const Band& b)
    {
        return juce::exactlyEqual (b.top, covered.getY()) && juce::exactlyEqual (b.bottom, covered.getBottom());
    });

    if (band == bands.end())
        band = bands.insert (bands.end(), Band { covered.getY(), covered.getBottom(), {} });

    // Stretches that overlap or touch the new one join it.
    auto& spans = band->spans;
    auto start = covered.getX(), end = covered.getRight();
    auto first = startingAfter (spans, start);

    if (first != spans.begin())
    {
        if (const auto before = std::prev (first); before->second >= start)
        {
            start = before->first;
            end = juce::jmax (end, before->second);
            first = before;
        }
    }

    auto last = first;

    for (; last != spans.end() && last->first <= end; ++last)
        end = juce::jmax (end, last->second);

    if (first == last)
    {
        spans.insert (first, { start, end });
        return;
    }

    *first = { start, end };
    spans.erase (std::next (first), last);
}

const float* OcclusionMap::Band::stretchHolding (float x1, float x2) const
{
    const auto after = startingAfter (spans, x1);

    if (after == spans.begin())
        return nullptr;

    const auto& stretch = *std::prev (after);
    return stretch.second >= x2 ? &stretch.first : nullptr;
}

bool OcclusionMap::hides (juce::Rectangle<float> area) const
{
    // Only what lies inside the clip's bounds can show; a tile of the lane is narrow.
    const auto all = touchedBy (area);
    const auto touched = fromEdges (juce::jmax (all.getX(), grid.clipLeft), juce::jmax (all.getY(), grid.clipTop),
                                    juce::jmin (all.getRight(), juce::jmin (grid.clipRight, grid.shownRight)),
                                    juce::jmin (all.getBottom(), grid.clipBottom));

    if (touched.getX() >= touched.getRight() || touched.getY() >= touched.getBottom())
        return true;

    if (bands.empty())
        return false;

    // Every pixel must lie in one fill's covered part. Bands of different rows are
    // not combined, so a region covered only by two bands together counts as shown.
    for (const auto& band : bands)
        if (band.top <= touched.getY() && band.bottom >= touched.getBottom()
            && band.stretchHolding (touched.getX(), touched.getRight()) != nullptr)
            return true;

    return false;
}

bool OcclusionMap::hidesGlyph (juce::Rectangle<float> outlineBounds) const
{
    // The renderer puts a glyph on the whole pixel row at or above its baseline.
    const auto slack = glyphPlacementSlack * grid.margin;
    return hides (outlineBounds.expanded (slack, grid.margin + slack));
}

float OcclusionMap::hiddenFrom (juce::Rectangle<float> area) const
{
    const auto touched = touchedBy (area);
    auto from = area.getRight();

    for (const auto& band : bands)
    {
        if (band.top <= touched.getY() && band.bottom >= touched.getBottom())
        {
            if (const auto* start = band.stretchHolding (touched.getRight(), touched.getRight()))
            {
                // In from the stretch's start by what touchedBy adds, so that the part asked about fits in it.
                const auto x = (grid.aligned ? *start : *start + reach()) + startNudge;
                const auto candidate = juce::Rectangle<float>::leftTopRightBottom (x, area.getY(), area.getRight(), area.getBottom());

                if (x < from && hides (candidate))
                    from = x;
            }
        }
    }

    return from;
}
