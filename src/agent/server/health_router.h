#pragma once
// The health report's "router" member: the cached router diagnosis in the server's shape.
#include "base/json.h"
#include "network/router_diagnosis.h"

#include <optional>

namespace lumivo {

// null without a cached diagnosis; otherwise an object even when the diagnosis found nothing.
Json healthRouterMember(const std::optional<RouterInfo>& info);

} // namespace lumivo
