/*
 * Holds one process-wide HostBackendInfo in a function-local static; setting replaces it, and
 * reading returns a copy.
 */
#include "base/host_backend_info.h"

namespace lumivo {

namespace {

HostBackendInfo& stored()
{
    static HostBackendInfo info;
    return info;
}

} // namespace

void setHostBackendInfo(HostBackendInfo info)
{
    stored() = std::move(info);
}

HostBackendInfo hostBackendInfo()
{
    return stored();
}

} // namespace lumivo
