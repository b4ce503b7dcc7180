#include "LabelCache.h"

#include <algorithm>

namespace
{
    size_t combine (size_t seed, size_t value) noexcept
    {
        return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
    }

    size_t hashOf (const juce::String& s) noexcept { return (size_t) s.hashCode64(); }
    size_t hashOf (float f) noexcept { return std::hash<float>() (f); }

    /** Whether the typeface has a glyph of its own for every character of text, and for
        the ellipsis the framework shortens a line with when it may. */
    bool hasOwnGlyphs (const juce::Typeface& typeface, const juce::String& text, bool useEllipses)
    {
        constexpr juce::juce_wchar ellipsis = 0x2026;

        if (useEllipses && ! typeface.getNominalGlyphForCodepoint (ellipsis).has_value())
            return false;

        for (const auto c : text)
            if (! typeface.getNominalGlyphForCodepoint (c).has_value())
                return false;

        return true;
    }
}

LabelCache::LabelCache (size_t maxEntriesToHold, size_t maxCharactersToHold)
    : maxEntries (juce::jmax ((size_t) 1, maxEntriesToHold)), maxCharacters (maxCharactersToHold)
{
}

bool LabelCache::FontKey::operator== (const FontKey& other) const
{
    return juce::exactlyEqual (height, other.height) && style == other.style && typefaceName == other.typefaceName;
}

bool LabelCache::WidthKey::operator== (const WidthKey& other) const
{
    return font == other.font && text == other.text;
}

bool LabelCache::ArrangementKey::operator== (const ArrangementKey& other) const
{
    return juce::exactlyEqual (width, other.width) && juce::exactlyEqual (height, other.height)
        && justification == other.justification && useEllipses == other.useEllipses && font == other.font && text == other.text;
}

size_t LabelCache::Hash::operator() (const WidthKey& key) const noexcept
{
    return combine (combine (hashOf (key.text), hashOf (key.font.height)), hashOf (key.font.style));
}

size_t LabelCache::Hash::operator() (const ArrangementKey& key) const noexcept
{
    auto h = combine (hashOf (key.text), hashOf (key.font.height));
    h = combine (h, hashOf (key.font.style));
    h = combine (h, hashOf (key.width));
    h = combine (h, hashOf (key.height));
    return combine (h, (size_t) key.justification * 2 + (key.useEllipses ? 1 : 0));
}

LabelCache::FontKey LabelCache::keyOf (const juce::Font& font)
{
    // Only these settings tell the lane's fonts apart.
    jassert (juce::exactlyEqual (font.getHorizontalScale(), 1.0f) && juce::exactlyEqual (font.getExtraKerningFactor(), 0.0f)
             && ! font.isUnderlined());
    return { font.getTypefaceName(), font.getTypefaceStyle(), font.getHeight() };
}

float LabelCache::textWidth (const juce::Font& font, const juce::String& text)
{
    WidthKey key { keyOf (font), text };

    if (const auto found = widths.find (key); found != widths.end())
        return found->second;

    if (widths.size() >= maxEntries)
        widths.clear();

    makeRoomFor (text);
    const auto width = juce::GlyphArrangement::getStringWidth (shapingFont (font, text, false), text);
    widths.emplace (std::move (key), width);
    return width;
}

const juce::Font& LabelCache::shapingFont (const juce::Font& font, const juce::String& text, bool useEllipses)
{
    const auto typeface = font.getTypefacePtr();

    if (! font.getFallbackEnabled() || typeface == nullptr)
        return font;

    const auto key = keyOf (font);
    auto plain = std::find_if (withoutFallback.begin(), withoutFallback.end(), [&] (const PlainFont& p) { return p.key == key; });

    if (plain == withoutFallback.end())
    {
        auto copy = font;
        copy.setFallbackEnabled (false);
        plain = withoutFallback.insert (withoutFallback.end(), { key, std::move (copy), std::vector<juce::int8> (0x251, 0) });
    }

    constexpr juce::juce_wchar ellipsis = 0x2026, lastLatin = 0x24f; // slots 0 to lastLatin, then the ellipsis

    const auto hasOwnGlyph = [&typeface, &ownGlyphs = plain->ownGlyphs] (juce::juce_wchar c)
    {
        if (! ((c >= 0 && c <= lastLatin) || c == ellipsis))
            return typeface->getNominalGlyphForCodepoint (c).has_value();

        auto& known = ownGlyphs[c == ellipsis ? (size_t) lastLatin + 1 : (size_t) c];

        if (known == 0)
            known = typeface->getNominalGlyphForCodepoint (c).has_value() ? 1 : 2;

        return known == 1;
    };

    if (useEllipses && ! hasOwnGlyph (ellipsis))
        return font;

    for (const auto c : text)
        if (! hasOwnGlyph (c))
            return font;

    return plain->font;
}

bool LabelCache::drawnFromOutlines (const juce::Font& font, const juce::String& text, bool useEllipses)
{
    // A glyph's ink is known from its outline only when it comes from this font,
    // not from a fallback, and the font has no colour or bitmap glyphs.
    const auto typeface = font.getTypefacePtr();

    return typeface != nullptr && typeface->getColourGlyphFormats() == 0 && hasOwnGlyphs (*typeface, text, useEllipses);
}

LabelCache::Shaped* LabelCache::shapedFor (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                           juce::Justification justification, bool useEllipsesIfTooBig)
{
    ArrangementKey key { keyOf (font), text, area.getWidth(), area.getHeight(),
                         justification.getFlags(), useEllipsesIfTooBig };

    if (const auto found = arrangements.find (key); found != arrangements.end())
        return &found->second;

    if (arrangements.size() >= maxEntries)
        arrangements.clear();

    makeRoomFor (text);

    // Laid out at the origin, as the framework does, then moved to the box.
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (shapingFont (font, text, useEllipsesIfTooBig), text, 0.0f, 0.0f, key.width, useEllipsesIfTooBig);
    arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), 0.0f, 0.0f, key.width, key.height, justification);
    const auto fromOutlines = drawnFromOutlines (font, text, useEllipsesIfTooBig);
    return &arrangements.emplace (std::move (key), Shaped { std::move (arrangement), fromOutlines, {}, {}, {}, -1 }).first->second;
}

void LabelCache::findInk (Shaped& shaped)
{
    if (shaped.inkBounds.size() == (size_t) shaped.arrangement.getNumGlyphs())
        return;

    shaped.inkBounds.clear();
    shaped.allInk = {};

    for (const auto& glyph : shaped.arrangement)
    {
        juce::Path outline;
        glyph.createPath (outline);
        const auto ink = outline.isEmpty() ? juce::Rectangle<float>() : outline.getBounds();
        shaped.inkBounds.push_back (ink);
        shaped.allInk = shaped.allInk.isEmpty() ? ink : shaped.allInk.getUnion (ink);
    }
}

std::optional<juce::Rectangle<float>> LabelCache::inkBounds (const juce::Font& font, const juce::String& text,
                                                             juce::Rectangle<float> area, juce::Justification justification,
                                                             bool useEllipsesIfTooBig)
{
    auto* shaped = shapedFor (font, text, area, justification, useEllipsesIfTooBig);

    if (! shaped->drawnFromOutlines)
        return {};

    findInk (*shaped);

    // The renderer moves a glyph to a whole pixel row, and its edges reach a pixel further.
    return shaped->allInk.isEmpty() ? juce::Rectangle<float>()
                                    : (shaped->allInk + area.getPosition()).expanded (2.0f);
}

int LabelCache::glyphsShown (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification, bool useEllipsesIfTooBig, const OcclusionMap& cover)
{
    auto* shaped = shapedFor (font, text, area, justification, useEllipsesIfTooBig);
    const auto numGlyphs = shaped->arrangement.getNumGlyphs();

    if (! shaped->drawnFromOutlines)
        return numGlyphs;

    findInk (*shaped);

    // In a crowded lane most texts vanish whole.
    if (shaped->allInk.isEmpty() || cover.hidesGlyph (shaped->allInk + area.getPosition()))
        return 0;

    // Everything after the last glyph that shows is left out; a glyph without ink shows nothing.
    for (int i = numGlyphs; --i >= 0;)
    {
        const auto& ink = shaped->inkBounds[(size_t) i];

        if (! ink.isEmpty() && ! cover.hidesGlyph (ink + area.getPosition()))
            return i + 1;
    }

    return 0;
}

void LabelCache::drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                           juce::Rectangle<float> area, juce::Justification justification, bool useEllipsesIfTooBig,
                           int maxGlyphs)
{
    // The same early exit as the framework's drawText: nothing is shaped for a box out of the clip.
    if (maxGlyphs <= 0 || text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    auto& shaped = *shapedFor (font, text, area, justification, useEllipsesIfTooBig);
    const auto transform = juce::AffineTransform::translation (area.getX(), area.getY());
    const auto count = juce::jmin (maxGlyphs, shaped.arrangement.getNumGlyphs());

    // In a clip narrower than the text, as in a tile of the lane, the renderer would still
    // copy and clip every glyph: those whose ink lies wholly outside the clip are left out.
    if (const auto clip = g.getClipBounds().toFloat(); shaped.drawnFromOutlines && ! clip.contains (area))
    {
        findInk (shaped);
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The renderer moves a glyph to a whole pixel row, and its edges reach a pixel further.
        const auto reach = 2.0f * juce::jmax (1.0f, scale > 0.0f ? 1.0f / scale : 1.0f) + 1.0f;
        const auto misses = [&] (int i)
        {
            const auto& ink = shaped.inkBounds[(size_t) i];
            return ink.isEmpty() || ! (ink + area.getPosition()).expanded (reach).intersects (clip);
        };

        auto first = 0, end = count;

        while (first < end && misses (first))
            ++first;

        while (end > first && misses (end - 1))
            --end;

        if (first > 0 || end < count)
        {
            if (first < end)
            {
                juce::GlyphArrangement part (shaped.arrangement);
                part.removeRangeOfGlyphs (end, -1);
                part.removeRangeOfGlyphs (0, first);
                part.draw (g, transform);
            }

            return;
        }
    }

    if (count == shaped.arrangement.getNumGlyphs())
    {
        shaped.arrangement.draw (g, transform);
        return;
    }

    if (count != shaped.prefixLength)
    {
        shaped.prefix = shaped.arrangement;
        shaped.prefix.removeRangeOfGlyphs (count, -1);
        shaped.prefixLength = count;
    }

    shaped.prefix.draw (g, transform);
}

std::optional<juce::Rectangle<float>> LabelCache::inkOfCharacter (const juce::Font& font, juce::juce_wchar c)
{
    jassert (characterInks.byCodePoint.size() == 0x251);

    // Latin letters, digits and signs only: marks that combine, and scripts whose
    // shaping moves glyphs up or down or joins them, have ink that depends on their neighbours.
    constexpr juce::juce_wchar ellipsis = 0x2026, lastLatin = 0x24f; // slots 0 to lastLatin, then the ellipsis
    const auto slot = c == ellipsis ? (size_t) lastLatin + 1 : (size_t) c;

    if (! ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= lastLatin) || c == ellipsis))
        return {};

    if (const auto& found = characterInks.byCodePoint[slot]; found.has_value())
        return *found;

    const auto text = juce::String::charToString (c);
    std::optional<juce::Rectangle<float>> ink;

    if (drawnFromOutlines (font, text, false))
    {
        juce::GlyphArrangement glyph;
        glyph.addLineOfText (font, text, 0.0f, 0.0f);

        if (glyph.getNumGlyphs() == 1)
        {
            juce::Path outline;
            glyph.getGlyph (0).createPath (outline);
            ink = outline.isEmpty() ? juce::Rectangle<float>() : outline.getBounds();
        }
    }

    characterInks.byCodePoint[slot] = ink;
    return ink;
}

std::optional<float> LabelCache::baselineIn (const juce::Font& font, const FontKey& key, float boxHeight)
{
    for (const auto& b : baselines)
        if (juce::exactlyEqual (b.boxHeight, boxHeight) && b.font == key)
            return b.y;

    // Every glyph of one font is placed on the same baseline, wherever the text is
    // shortened: the one of any line of it in a box of that height.
    auto* shaped = shapedFor (font, "H", { 0.0f, 0.0f, 1000.0f, boxHeight }, juce::Justification::centredLeft, true);
    const auto y = shaped->arrangement.getNumGlyphs() == 1 ? std::optional<float> (shaped->arrangement.getGlyph (0).getBaselineY())
                                                           : std::nullopt;
    baselines.push_back ({ key, boxHeight, y });
    return y;
}

std::optional<juce::Rectangle<float>> LabelCache::inkReach (const juce::Font& font, const juce::String& text,
                                                            float maxWidth, float boxHeight)
{
    // The lane asks about one font at a time.
    if (characterInks.byCodePoint.empty() || ! (keyOf (font) == characterInks.font))
        characterInks = { keyOf (font), std::vector<std::optional<std::optional<juce::Rectangle<float>>>> (0x251) };

    constexpr juce::juce_wchar ellipsis = 0x2026;
    auto ink = inkOfCharacter (font, ellipsis);

    if (! ink.has_value())
        return {};

    for (const auto c : text)
    {
        const auto one = inkOfCharacter (font, c);

        if (! one.has_value())
            return {};

        if (! one->isEmpty())
            *ink = ink->isEmpty() ? *one : ink->getUnion (*one);
    }

    const auto baseline = baselineIn (font, characterInks.font, boxHeight);

    if (! baseline.has_value())
        return {};

    // The first glyph starts at the box's left and none starts past its right; the
    // pixel each side is for the renderer's rounding.
    return juce::Rectangle<float>::leftTopRightBottom (juce::jmin (0.0f, ink->getX()) - 1.0f, *baseline + ink->getY(),
                                                       maxWidth + juce::jmax (0.0f, ink->getRight()) + 1.0f,
                                                       *baseline + ink->getBottom());
}

void LabelCache::makeRoomFor (const juce::String& text)
{
    const auto length = (size_t) text.length();

    if (charactersSinceClear + length > maxCharacters)
        clear();

    charactersSinceClear += length;
}

void LabelCache::clear()
{
    widths.clear();
    characterInks.byCodePoint.clear();
    baselines.clear();
    withoutFallback.clear();
    arrangements.clear();
    charactersSinceClear = 0;
}
