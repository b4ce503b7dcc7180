#pragma once

#include "OcclusionMap.h"

#include <juce_graphics/juce_graphics.h>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

/** Label widths and shaped label text, kept across paints.

    Shaping a line of text is by far the dearest part of a paint, and the lane
    shapes each visible label twice per paint: once to size it, once to draw
    it. The framework's own arrangement cache holds too few entries for a lane
    full of labels, so this one keeps every distinct label until it grows past
    maxEntries and is then emptied whole. It also tells how many glyphs of a
    text can show at all under the opaque fills drawn after it, which in a
    crowded lane are few or none.

    Both caches give exactly what the framework's calls give: widths are those
    of GlyphArrangement::getStringWidth, and text is laid out as
    Graphics::drawText lays it out and drawn at the same place. Fonts are told
    apart by typeface name, style and height, which is all the lane varies;
    their other settings must be left at the defaults. */
class LabelCache
{
public:
    /** Beyond maxEntries widths, or maxEntries arrangements, that cache is emptied;
        beyond maxCharacters of text taken in since both were last emptied, both
        are, so that very long texts cannot pile up either. */
    explicit LabelCache (size_t maxEntries = 1 << 16, size_t maxCharacters = 1 << 20);

    /** GlyphArrangement::getStringWidth (font, text), measured once per text and font. */
    float textWidth (const juce::Font& font, const juce::String& text);

    /** Draws like g.setFont (font) followed by g.drawText (text, area, justification,
        useEllipsesIfTooBig), in g's current colour, shaping the text only the first time.
        Only the first maxGlyphs glyphs are drawn: those that glyphsShown counts. */
    void drawText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                   juce::Rectangle<float> area, juce::Justification justification, bool useEllipsesIfTooBig,
                   int maxGlyphs = std::numeric_limits<int>::max());

    /** How many glyphs of the text drawn as drawText draws it, counted from the
        first, can leave a pixel behind under the fills that cover records: the
        glyphs after them would vanish under those fills. 0 when none would show.
        Glyphs whose ink is not known from their outlines always count. */
    int glyphsShown (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, bool useEllipsesIfTooBig, const OcclusionMap& cover);

    /** Where drawText can leave ink of text in a box of boxHeight and any width up to
        maxWidth, centred left and shortened with an ellipsis, relative to the box's top
        left; found without shaping text, from its characters drawn one by one. Nothing
        when text holds a character that is not Latin, that the font has no glyph for,
        or that combines with others, whose ink cannot be known that way. */
    std::optional<juce::Rectangle<float>> inkReach (const juce::Font& font, const juce::String& text,
                                                    float maxWidth, float boxHeight);

    /** The ink that drawText leaves for text in area, and a pixel around it; nothing when
        it is not known from the glyphs' outlines. */
    std::optional<juce::Rectangle<float>> inkBounds (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area,
                                                     juce::Justification justification, bool useEllipsesIfTooBig);

    /** How many widths and arrangements are held. */
    size_t numWidths() const noexcept { return widths.size(); }
    size_t numArrangements() const noexcept { return arrangements.size(); }

    void clear();

private:
    struct FontKey
    {
        juce::String typefaceName, style;
        float height;

        bool operator== (const FontKey&) const;
    };

    struct WidthKey
    {
        FontKey font;
        juce::String text;

        bool operator== (const WidthKey&) const;
    };

    struct ArrangementKey
    {
        FontKey font;
        juce::String text;
        float width, height;
        int justification;
        bool useEllipses;

        bool operator== (const ArrangementKey&) const;
    };

    struct Hash
    {
        size_t operator() (const WidthKey&) const noexcept;
        size_t operator() (const ArrangementKey&) const noexcept;
    };

    /** A text laid out at the origin, with what is worked out about it on demand. */
    struct Shaped
    {
        juce::GlyphArrangement arrangement;
        bool drawnFromOutlines;                         ///< all glyphs plain outlines of the font asked for
        std::vector<juce::Rectangle<float>> inkBounds; ///< outline bounds per glyph, filled when first needed
        juce::Rectangle<float> allInk;                  ///< their union
        juce::GlyphArrangement prefix;                  ///< the first prefixLength glyphs
        int prefixLength = -1;
    };

    static FontKey keyOf (const juce::Font&);

    /** font, or the same font without fallback when it has a glyph of its own for every
        character the framework would shape with it: the framework then picks no other
        font, but only after looking each character up anew in every shaping. */
    const juce::Font& shapingFont (const juce::Font&, const juce::String& text, bool useEllipses);

    static void findInk (Shaped&);
    static bool drawnFromOutlines (const juce::Font&, const juce::String& text, bool useEllipses);
    Shaped* shapedFor (const juce::Font&, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification, bool useEllipsesIfTooBig);
    void makeRoomFor (const juce::String& text);

    /** The ink of one character drawn alone, from its baseline's start; nothing when it
        is not drawn plainly from the font's own outline. characterInks must be of font. */
    std::optional<juce::Rectangle<float>> inkOfCharacter (const juce::Font&, juce::juce_wchar);
    std::optional<float> baselineIn (const juce::Font&, const FontKey&, float boxHeight);

    std::unordered_map<WidthKey, float, Hash> widths;
    /** The inks of the characters inkReach can take, by code point, for the last font asked about. */
    struct CharacterInks
    {
        FontKey font;
        std::vector<std::optional<std::optional<juce::Rectangle<float>>>> byCodePoint; ///< outer empty: not yet found
    };

    CharacterInks characterInks { { {}, {}, 0.0f }, {} };
    struct Baseline
    {
        FontKey font;
        float boxHeight;
        std::optional<float> y;
    };

    std::vector<Baseline> baselines; ///< by font and box height, of which the lane has few

    /** A font without fallback, and which of the Latin characters and the ellipsis its
        typeface has glyphs of: 0 not looked up yet, 1 has one, 2 has none. */
    struct PlainFont
    {
        FontKey key;
        juce::Font font;
        std::vector<juce::int8> ownGlyphs;
    };

    std::vector<PlainFont> withoutFallback; ///< by font, of which the lane has few
    std::unordered_map<ArrangementKey, Shaped, Hash> arrangements;
    const size_t maxEntries, maxCharacters;
    size_t charactersSinceClear = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelCache)
};
