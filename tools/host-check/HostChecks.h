#pragma once

// What the host checks share: the findings of one check, the list of checks, and
// running the ones asked for with a verdict per check.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <vector>

namespace HostChecks
{
    /** What one check found: the problems that fail it, the facts worth printing, and
        why it could not run, if it could not. */
    struct Findings
    {
        juce::StringArray problems, facts;
        juce::String skipReason;

        void expect (bool ok, const juce::String& problem)
        {
            if (! ok)
                problems.add (problem);
        }

        void expectEqual (const juce::String& what, const juce::String& actual, const juce::String& expected)
        {
            expect (actual == expected, what + " is \"" + actual + "\", expected \"" + expected + "\"");
        }
    };

    template <typename Hosts>
    struct Check
    {
        const char* name;
        const char* about;
        std::function<void (Hosts&, Findings&)> run;
    };

    /** Whether every name in wanted names a check; the unknown ones are reported. */
    template <typename Hosts>
    bool allKnown (const std::vector<Check<Hosts>>& checks, const juce::StringArray& wanted)
    {
        auto known = true;

        for (const auto& name : wanted)
        {
            if (std::none_of (checks.begin(), checks.end(), [&] (const Check<Hosts>& c) { return name == c.name; }))
            {
                std::cerr << "unknown check: " << name << "\n";
                known = false;
            }
        }

        return known;
    }

    /** Runs the checks named in wanted, or all when it is empty, printing each one's
        verdict, facts and problems, then a summary line. 0 when none failed. */
    template <typename Hosts>
    int run (const std::vector<Check<Hosts>>& checks, Hosts& hosts, const juce::StringArray& wanted, const char* program)
    {
        int passed = 0, failed = 0, skipped = 0;

        for (const auto& check : checks)
        {
            if (! wanted.isEmpty() && ! wanted.contains (check.name))
                continue;

            Findings findings;
            check.run (hosts, findings);

            const auto ok = findings.problems.isEmpty();
            const auto skip = ok && findings.skipReason.isNotEmpty();
            std::cout << (ok ? (skip ? "SKIP " : "PASS ") : "FAIL ") << check.name << ": " << check.about;

            if (findings.skipReason.isNotEmpty())
                std::cout << " (" << findings.skipReason << ")";

            std::cout << "\n";

            for (const auto& fact : findings.facts)
                std::cout << "       " << fact << "\n";

            for (const auto& problem : findings.problems)
                std::cout << "     ! " << problem << "\n";

            ++(ok ? (skip ? skipped : passed) : failed);
        }

        std::cout << program << ": " << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
        return failed == 0 && passed + skipped > 0 ? 0 : 1;
    }
}
