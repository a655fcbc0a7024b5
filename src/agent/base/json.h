#pragma once
// Every wire and channel value is ordered JSON: members keep their insertion order and integers
// stay apart from doubles.
#include <nlohmann/json.hpp>

#include <QString>
#include <optional>

namespace lumivo {

using Json = nlohmann::ordered_json;

// The lenient readers below are the single place where "a value of any JSON type" becomes the
// text, number or flag a rule asks for.

// The text of a value: a string as is, null as "", anything else as its JSON text
// (5 -> "5", true -> "true").
QString jsonText(const Json& value);

// The text of member `key` of an object, or `fallback` when the member is absent or null.
QString memberText(const Json& object, const char* key, const QString& fallback = {});

// A whole number from an integer, a double without fraction, or a text that parses as one.
std::optional<qint64> jsonInt(const Json& value);

// A number from an integer, a double, or a text that parses as one (finite only).
std::optional<double> jsonNumber(const Json& value);

// `value` rounded to the nearest whole number when that lies in [low, high]; none otherwise, so NaN,
// infinities and huge outside numbers never reach an int.
std::optional<int> roundedWithin(double value, int low, int high);

// The object member `key` when it is an object, else an empty object.
Json memberObject(const Json& object, const char* key);

inline Json toJson(const QString& text) { return text.toStdString(); }
inline QString fromJson(const std::string& text) { return QString::fromStdString(text); }
// A text or null.
inline Json toJson(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

} // namespace lumivo
