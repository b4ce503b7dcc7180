/*
 * Gives the size and name of each paper and picks one from a locale name, which forEnvironment
 * reads from the process's environment variables.
 */
#include "ChartPaper.h"

namespace ChartPaper
{
    std::pair<double, double> pointsOf (Size size)
    {
        if (size == Size::letter)
            return { 612.0, 792.0 };

        return { 595.2756, 841.8898 };   // 210 x 297 mm
    }

    juce::String nameOf (Size size)
    {
        return size == Size::letter ? "US Letter" : "A4";
    }

    Size forLocale (const juce::String& localeName)
    {
        // language_TERRITORY[.codeset][@modifier]
        const auto territory = localeName.upToFirstOccurrenceOf (".", false, false)
                                         .upToFirstOccurrenceOf ("@", false, false)
                                         .fromFirstOccurrenceOf ("_", false, false);

        // "fr_CA.UTF-8" leaves "CA". A name without an underscore, such as "C", leaves nothing and
        // gets A4.
        return territory == "US" || territory == "CA" ? Size::letter : Size::a4;
    }

    Size forEnvironment()
    {
        // The first variable with a value decides alone; one set to nothing is passed over.
        for (const auto* variable : { "LC_ALL", "LC_PAPER", "LANG" })
            if (const auto value = juce::SystemStats::getEnvironmentVariable (variable, {}); value.isNotEmpty())
                return forLocale (value);

        return Size::a4;
    }
}
