#include "number_reading.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace lumivo::host {

namespace {

std::optional<double> finite(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

std::optional<double> parseDecimal(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars refuses a leading '+', which a decimal text may carry.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || first == last)
        return std::nullopt;
    return finite(value);
}

template <typename Int> Int saturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    // The limits as doubles: max() rounds up to 2^63 (2^31 is exact), hence >= for the top.
    constexpr double top = static_cast<double>(std::numeric_limits<Int>::max());
    constexpr double bottom = static_cast<double>(std::numeric_limits<Int>::min());
    if (value >= top)
        return std::numeric_limits<Int>::max();
    if (value <= bottom)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

} // namespace

std::optional<double> strictNumber(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return finite(value.get<double>());
}

std::optional<double> optionalNumber(const Json& value)
{
    if (value.is_number())
        return strictNumber(value);
    if (value.is_string())
        return parseDecimal(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> memberNumber(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return optionalNumber(*it);
}

std::int64_t truncateToInt64(double value)
{
    return saturatingTruncate<std::int64_t>(value);
}

std::int32_t truncateToInt32(double value)
{
    return saturatingTruncate<std::int32_t>(value);
}

} // namespace lumivo::host
