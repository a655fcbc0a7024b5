#pragma once
// The network commands read their numbers leniently: a number or a numeric text, else the default.
#include "base/json.h"

namespace lumivo {

inline qint64 memberInt(const Json& payload, const char* key, qint64 fallback)
{
    if (!payload.is_object())
        return fallback;
    const auto it = payload.find(key);
    return it == payload.end() ? fallback : jsonInt(*it).value_or(fallback);
}

} // namespace lumivo
