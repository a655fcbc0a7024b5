#pragma once
// Fields that senders name in more than one way ("deviceId" or "device_id"): one reader for all.
#include "base/json.h"

#include <initializer_list>

namespace lumivo {

// The first of the members `keys` (one field's accepted names, preferred first) that is present and
// not null.
std::optional<Json> firstPresent(const Json& object, std::initializer_list<const char*> keys);
// Its text (see jsonText), or `fallback` when none is present.
QString firstPresentText(const Json& object, std::initializer_list<const char*> keys, const QString& fallback = {});

} // namespace lumivo
