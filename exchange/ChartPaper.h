#pragma once

#include <juce_core/juce_core.h>

/** The paper a printed chart is laid out on, and which one a user most likely has. */
namespace ChartPaper
{
    enum class Size
    {
        a4,
        letter
    };

    /** Width and height in PostScript points (1/72 inch). */
    std::pair<double, double> pointsOf (Size);

    /** "A4" or "US Letter". */
    juce::String nameOf (Size);

    /** The paper of a POSIX locale name such as "en_US.UTF-8": US Letter for the
        United States and Canada (English and French), A4 everywhere else, "C" and
        "POSIX" included. */
    Size forLocale (const juce::String& localeName);

    /** The paper of this process's locale, as the C library picks the paper
        category: LC_ALL, else LC_PAPER, else LANG. */
    Size forEnvironment();
}
