#pragma once
// The selection (clipboard) of the compositor's seat through wlr data control, which lets a
// client without a focused window read and set it. Plain text only. Runs on the event loop's
// connection: the selection's offers arrive as events there.
#include "remote/system_clipboard.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace lumivo::host::wayland {

class WaylandConnection;

// Said to controllers when the compositor offers no data control.
inline constexpr char kClipboardUnavailable[] =
    "clipboard unavailable: this Wayland compositor offers no clipboard control (wlr data control)";

class DataControlClipboard : public SystemClipboard {
public:
    // `connection` must outlive the clipboard.
    explicit DataControlClipboard(WaylandConnection& connection);
    ~DataControlClipboard() override;

    QString unavailableReason() const override;
    std::optional<QString> text() override;
    bool setText(const QString& text) override;

    // Listener entry points (called by the protocol's event tables).
    void offered(zwlr_data_control_offer_v1* offer);
    void offerHasType(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void selectionChanged(zwlr_data_control_offer_v1* offer);
    void finished();
    void sendRequested(zwlr_data_control_source_v1* source, int fd);
    void sourceCancelled(zwlr_data_control_source_v1* source);

private:
    struct Offer {
        zwlr_data_control_offer_v1* offer;
        QStringList types;
    };
    void dropOffer(zwlr_data_control_offer_v1* offer);

    WaylandConnection& m_connection;
    zwlr_data_control_device_v1* m_device = nullptr;
    std::vector<Offer> m_offers; // announced, the selection among them
    zwlr_data_control_offer_v1* m_selection = nullptr;
    zwlr_data_control_source_v1* m_source = nullptr; // ours while we own the selection
    QByteArray m_sourceText;
};

} // namespace lumivo::host::wayland
