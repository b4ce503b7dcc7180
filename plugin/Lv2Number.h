#pragma once

#include <cstdint>
#include <optional>

/** A number a host sent, taken only where it converts into what reads it: converting
    NaN, an infinity or a value out of the target's range to an integer or a float is
    undefined, so such a number is refused instead. */
class Lv2Number
{
public:
    /** The value truncated toward zero, as a cast would, when it fits an int64_t. */
    static std::optional<int64_t> toInt64 (double value) noexcept;

    /** The value when it is an int64_t that also fits an int. */
    static std::optional<int> toInt (int64_t value) noexcept;

    /** The value when it is finite. */
    static std::optional<double> finite (double value) noexcept;

    /** The value when it is finite and within a float's range. */
    static std::optional<double> withinFloat (double value) noexcept;

    /** The value when it is finite and, made a float, still fits an int: the framework
        reads a meter's beats per bar as a float and then casts it to an int. */
    static std::optional<double> withinIntAsFloat (double value) noexcept;
};
