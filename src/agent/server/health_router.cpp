/*
 * Turns the cached router diagnosis, if any, into the health report's router member, one flat JSON
 * object of the diagnosis fields.
 */
#include "server/health_router.h"

#include "network/router_vendors.h"

namespace lumivo {

Json healthRouterMember(const std::optional<RouterInfo>& info)
{
    if (!info)
        return nullptr;
    // A missing gateway or public address is sent as an empty string rather than null, so every
    // key is present whenever the object is.
    return Json{{"vendor", toJson(info->vendor)},
                {"ddns", ""}, // the agent registers no dynamic DNS name
                {"vendorLabel", toJson(routerVendorLabel(info->vendor))},
                {"title", toJson(info->routerTitle)},
                {"evidence", toJson(info->evidence)},
                {"gateway", toJson(info->gateway.value_or(QString()))},
                {"mac", toJson(info->routerMac)},
                {"publicIp", toJson(info->publicIp.value_or(QString()))},
                {"verdict", toJson(info->verdict)}};
}

} // namespace lumivo
