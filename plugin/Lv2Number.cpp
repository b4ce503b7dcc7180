#include "Lv2Number.h"

#include <cmath>
#include <limits>

std::optional<int64_t> Lv2Number::toInt64 (double value) noexcept
{
    // 2^63 is exact in a double; every double below it truncates into range.
    constexpr auto limit = 9223372036854775808.0;

    if (std::isfinite (value) && value >= -limit && value < limit)
        return (int64_t) value;

    return {};
}

std::optional<int> Lv2Number::toInt (int64_t value) noexcept
{
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return (int) value;

    return {};
}

std::optional<double> Lv2Number::finite (double value) noexcept
{
    if (std::isfinite (value))
        return value;

    return {};
}

std::optional<double> Lv2Number::withinFloat (double value) noexcept
{
    if (std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max())
        return value;

    return {};
}

std::optional<double> Lv2Number::withinIntAsFloat (double value) noexcept
{
    // 2^31 is exact in a float; every float below it truncates into an int's range.
    constexpr auto limit = 2147483648.0f;

    if (const auto v = withinFloat (value); v && std::abs ((float) *v) < limit)
        return v;

    return {};
}
