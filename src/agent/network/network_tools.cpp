#include "network/network_tools.h"

#include "network/wol_relay.h"

namespace lumivo {

QCoro::Task<Json> NetworkTools::wolRelay(Json payload)
{
    co_return co_await lumivo::wolRelay(m_agent, m_background, std::move(payload));
}

QCoro::Task<Json> NetworkTools::wolSetup()
{
    lumivo::wolSetup();
    co_return Json::object();
}

} // namespace lumivo
