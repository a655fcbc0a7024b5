#include "json_util.h"

#include <QDateTime>
#include <json_reader/bounded_json.h>
#include <QRandomGenerator>

namespace mgmt {

std::optional<Json> parseJson(std::string_view text)
{
    return lumivo::tryParseOutsideJson(text);
}

std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string idKey(const Json& id)
{
    return id.is_string() ? id.get<std::string>() : dumpJson(id);
}

std::string memberString(const Json& object, const char* key, const std::string& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::string randomText(int length, std::string_view alphabet)
{
    std::string text;
    text.reserve(length);
    auto* random = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        text += alphabet[random->bounded(static_cast<quint32>(alphabet.size()))];
    return text;
}

} // namespace mgmt
