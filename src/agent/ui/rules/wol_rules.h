#pragma once
// The Wake-on-LAN tools' rules: what the router panel says for a diagnosis record, when a refresh
// is worth one more try, and what the magic-packet test says for its state record. Records are
// read leniently: a member that is missing or of the wrong type counts as absent.
#include "base/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace lumivo::ui {

// The verdict line (empty for an unknown verdict), its colour, and the advice under it.
struct VerdictView {
    QString line;
    QString colour;
    QString advice;
};
VerdictView routerVerdictView(const QString& verdict);

// The record's verdict: "ok", "double_nat", "no_internet", or "unknown" when missing or not a text.
QString routerVerdict(const Json& record);

// Whether a refresh that got `record` runs the diagnosis once more: only on its first answer,
// and only when the verdict is unknown or no gateway was found.
bool routerRefreshNeedsRetry(const Json& record, bool retried);

// One row of the router's information panel.
struct InfoRowView {
    QString label;
    QString value;
};

// Everything the router panel shows for one record.
struct RouterPanelView {
    VerdictView verdict;
    QString vendor;          // the vendor id, "unknown" when missing
    QString vendorText;      // the vendor's label, or the unknown text
    QString adminUrl;        // "" when absent: no settings button
    QList<InfoRowView> rows; // after the vendor row, in order
    QString checkedAt;       // "확인 12:34:56", or "" when the time does not parse
    bool iptimeGuide = false;
};
RouterPanelView routerPanelView(const Json& record, const QString& currentMac);

// The four lines of the ipTIME setup guide.
QString iptimeGuideText();

// What the listening test shows for its last state record (none before the first start).
struct ProbeView {
    QString status;
    QString colour;
    QString advice;
    bool received = false;
    QString targetMac; // "-" when missing
    QString from;      // "address:port", each missing part as "-"
};
ProbeView probeView(const std::optional<Json>& record, const QString& vendor);

// A record that holds only the failure of a test start.
Json probeFailure(const QString& error);

// Whether the 2-second status poll stops after this answer: a packet arrived or the window ended.
bool probePollEnds(const Json& record);

} // namespace lumivo::ui
