/*
 * Lenient readers for values from outside: each accepts the shapes senders use (numbers as text,
 * floats that are whole) and turns anything else into none, a fallback or an empty object.
 */
#include "base/json.h"

#include <cmath>

namespace lumivo {

// Strings come back without quotes and null as empty text; anything else is its JSON text, e.g. 5
// gives "5" and true gives "true".
QString jsonText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

QString memberText(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return jsonText(*it);
}

std::optional<qint64> jsonInt(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float counts only when it is whole and below 9e18 in size, so the cast stays inside
        // qint64: 3.0 gives 3, and 3.5 gives none.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // Text is trimmed first: " 42 " gives 42, while "4.2" gives none.
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> jsonNumber(const Json& value)
{
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        // Text such as "1e3" gives 1000; infinite and NaN results are rejected below for both
        // paths.
        d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<int> roundedWithin(double value, int low, int high)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // std::round rounds halves away from zero: 2.5 in 0..10 gives 3, and 10.6 gives none.
    const double rounded = std::round(value);
    if (rounded < low || rounded > high)
        return std::nullopt;
    return static_cast<int>(rounded);
}

Json memberObject(const Json& object, const char* key)
{
    if (object.is_object()) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_object())
            return *it;
    }
    // A missing or non-object member gives an empty object, so lookups can go on without checks.
    return Json::object();
}

} // namespace lumivo
