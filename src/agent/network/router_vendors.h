#pragma once
// Which company made or supplied a router, told from the texts it shows: the vendor table, the
// pages that only some makers serve, and the lookups the console and the health report use.
#include <QString>
#include <QStringList>
#include <vector>

namespace lumivo {

struct RouterVendor {
    QString id;
    QStringList keys; // lower case; a key matches anywhere in the lower-cased text
    QString label;    // what the console and the health report show
};

// The 50 rows, searched in this order: internet providers first, so a provider's box built by a
// known maker is named after the provider.
const std::vector<RouterVendor>& routerVendors();

// Pages that only one maker's firmware serves, tried in this order when the front page does not
// tell the maker.
struct RouterFingerprint {
    QString vendor;
    QStringList paths;
};
const std::vector<RouterFingerprint>& routerFingerprints();

// The row with that id, or nullptr.
const RouterVendor* routerVendorInfo(const QString& id);
// That row's label, or "".
QString routerVendorLabel(const QString& id);
// The id of the first row with a key in `text` (rows and keys in table order), or "unknown".
QString detectRouterVendor(const QString& text);

} // namespace lumivo
