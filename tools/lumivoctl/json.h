#pragma once
// The JSON of the wire: members keep their order, integers stay apart from doubles.
#include <QString>
#include <nlohmann/json.hpp>

namespace lumivoctl {

using Json = nlohmann::ordered_json;

inline Json toJson(const QString& text)
{
    return text.toStdString();
}

// A member's text: a string as is, null or missing as "", anything else as its JSON text.
inline QString textOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return {};
    const Json& value = object[key];
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

} // namespace lumivoctl
