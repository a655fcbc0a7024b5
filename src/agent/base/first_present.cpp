/*
 * Reads one field that may arrive under several names; the order of `keys` decides which wins, and
 * null counts as absent.
 */
#include "base/first_present.h"

namespace lumivo {

std::optional<Json> firstPresent(const Json& object, std::initializer_list<const char*> keys)
{
    if (!object.is_object())
        return std::nullopt;
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return *it;
    }
    return std::nullopt;
}

QString firstPresentText(const Json& object, std::initializer_list<const char*> keys, const QString& fallback)
{
    const std::optional<Json> value = firstPresent(object, keys);
    // A number or an object found here comes back as JSON text, not as a fallback.
    return value ? jsonText(*value) : fallback;
}

} // namespace lumivo
