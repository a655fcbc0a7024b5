#pragma once
// The JSON of the wire: members keep their order, integers stay apart from doubles.
#include <QByteArray>
#include <QString>
#include <json_reader/bounded_json.h>
#include <nlohmann/json.hpp>

namespace lumivoctl {

using Json = nlohmann::ordered_json;

// JSON from an agent, a server or the command line, read with the agent's own nesting bound: null
// for anything that is not JSON within it (every caller wants an object and says so otherwise).
inline Json readJson(const QByteArray& text)
{
    return lumivo::tryParseOutsideJson({text.constData(), static_cast<std::size_t>(text.size())}).value_or(Json());
}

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
