// What a router serves: its front page (title, the link it leads on with), its UPnP description,
// SSDP answers, and the texts its maker is told from.
#include "fuzz_support.h"
#include "network/router_pages.h"
#include "network/router_vendors.h"
#include "network/ssdp_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = lumivo::fuzz::text(data, size);
    const QString title = lumivo::parseHtmlTitle(page);
    (void)lumivo::detectRouterVendor(title);
    (void)lumivo::routerNextPage(page);
    (void)lumivo::ssdpLocation(page);
    const lumivo::UpnpDevice device = lumivo::parseUpnpDevice(page);
    (void)lumivo::detectRouterVendor(device.manufacturer + u' ' + device.modelName);
    (void)lumivo::parseSsdpGroup(page.left(256));
    return 0;
}
