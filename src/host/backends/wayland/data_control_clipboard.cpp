#include "data_control_clipboard.h"

#include "wayland_connection.h"
#include "wlr-data-control-unstable-v1-client.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

namespace {

// The text types offered and looked for, the one of this century first.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};
// The selection travels through a pipe; a stalled or endless peer is cut off.
constexpr int kReadLimitMs = 2000;
constexpr qsizetype kMaxBytes = 4 << 20;

const zwlr_data_control_offer_v1_listener kOfferListener{
    [](void* data, zwlr_data_control_offer_v1* offer, const char* mimeType) {
        static_cast<DataControlClipboard*>(data)->offerHasType(offer, mimeType);
    }};

const zwlr_data_control_device_v1_listener kDeviceListener{
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        static_cast<DataControlClipboard*>(data)->offered(offer);
    },
    [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        static_cast<DataControlClipboard*>(data)->selectionChanged(offer);
    },
    [](void* data, zwlr_data_control_device_v1*) { static_cast<DataControlClipboard*>(data)->finished(); },
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        // The primary selection (middle click) is not the clipboard: its offer is not kept.
        if (offer)
            zwlr_data_control_offer_v1_destroy(offer);
    },
};

const zwlr_data_control_source_v1_listener kSourceListener{
    [](void* data, zwlr_data_control_source_v1* source, const char*, std::int32_t fd) {
        static_cast<DataControlClipboard*>(data)->sendRequested(source, fd);
    },
    [](void* data, zwlr_data_control_source_v1* source) {
        static_cast<DataControlClipboard*>(data)->sourceCancelled(source);
    },
};

} // namespace

DataControlClipboard::DataControlClipboard(WaylandConnection& connection) : m_connection(connection)
{
    if (!connection.dataControl() || !connection.seat())
        return;
    m_device = zwlr_data_control_manager_v1_get_data_device(connection.dataControl(), connection.seat());
    zwlr_data_control_device_v1_add_listener(m_device, &kDeviceListener, this);
    connection.roundtrip(); // the current selection
}

DataControlClipboard::~DataControlClipboard()
{
    for (const Offer& offer : m_offers)
        zwlr_data_control_offer_v1_destroy(offer.offer);
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
}

QString DataControlClipboard::unavailableReason() const
{
    return m_device ? QString() : QString::fromUtf8(kClipboardUnavailable);
}

void DataControlClipboard::offered(zwlr_data_control_offer_v1* offer)
{
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, this);
    m_offers.push_back({offer, {}});
}

void DataControlClipboard::offerHasType(zwlr_data_control_offer_v1* offer, const char* mimeType)
{
    for (Offer& known : m_offers) {
        // Bounded: an offer listing thousands of types keeps the first few dozen.
        if (known.offer == offer && known.types.size() < 64)
            known.types << QString::fromUtf8(mimeType);
    }
}

void DataControlClipboard::selectionChanged(zwlr_data_control_offer_v1* offer)
{
    // A new selection replaces every earlier offer.
    std::vector<Offer> earlier;
    earlier.swap(m_offers);
    for (Offer& known : earlier) {
        if (known.offer == offer)
            m_offers.push_back(std::move(known));
        else
            zwlr_data_control_offer_v1_destroy(known.offer);
    }
    m_selection = offer;
}

void DataControlClipboard::finished()
{
    // The seat went away: nothing more can be read or set through this device.
    for (const Offer& offer : m_offers)
        zwlr_data_control_offer_v1_destroy(offer.offer);
    m_offers.clear();
    m_selection = nullptr;
    zwlr_data_control_device_v1_destroy(m_device);
    m_device = nullptr;
}

void DataControlClipboard::dropOffer(zwlr_data_control_offer_v1* offer)
{
    m_offers.erase(
        std::remove_if(m_offers.begin(), m_offers.end(), [offer](const Offer& o) { return o.offer == offer; }),
        m_offers.end());
}

std::optional<QString> DataControlClipboard::text()
{
    if (!m_device)
        return std::nullopt;
    m_connection.roundtrip(); // a selection set a moment ago by another client
    if (m_source)
        return QString::fromUtf8(m_sourceText); // ours: no need to ask ourselves through a pipe
    const auto selected =
        std::find_if(m_offers.begin(), m_offers.end(), [this](const Offer& o) { return o.offer == m_selection; });
    if (!m_selection || selected == m_offers.end())
        return QString();
    const char* type = nullptr;
    for (const char* candidate : kTextTypes) {
        if (selected->types.contains(QString::fromUtf8(candidate))) {
            type = candidate;
            break;
        }
    }
    if (!type)
        return QString(); // a picture or files: no text
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    zwlr_data_control_offer_v1_receive(m_selection, type, pipeFds[1]);
    wl_display_flush(m_connection.display());
    close(pipeFds[1]);

    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    bool complete = false;
    while (!complete && clock.elapsed() < kReadLimitMs && bytes.size() <= kMaxBytes) {
        pollfd reader{pipeFds[0], POLLIN, 0};
        if (poll(&reader, 1, static_cast<int>(kReadLimitMs - clock.elapsed())) <= 0)
            break;
        char chunk[65536];
        const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            complete = got == 0;
        else
            bytes.append(chunk, got);
    }
    close(pipeFds[0]);
    if (!complete)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

bool DataControlClipboard::setText(const QString& text)
{
    if (!m_device)
        return false;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(m_connection.dataControl());
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, this);
    for (const char* type : kTextTypes)
        zwlr_data_control_source_v1_offer(source, type);
    zwlr_data_control_device_v1_set_selection(m_device, source);
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_source = source;
    m_sourceText = text.toUtf8();
    return m_connection.roundtrip();
}

void DataControlClipboard::sendRequested(zwlr_data_control_source_v1* source, int fd)
{
    if (source == m_source) {
        // Written while the reader drains the pipe, for a bounded time: a reader that stalls must
        // not hold up the event loop, and one that leaves must not end the process (SIGPIPE is
        // held back for this thread while writing).
        sigset_t pipeSignal;
        sigset_t previous;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        QElapsedTimer clock;
        clock.start();
        qsizetype written = 0;
        while (written < m_sourceText.size() && clock.elapsed() < kReadLimitMs) {
            pollfd writer{fd, POLLOUT, 0};
            if (poll(&writer, 1, static_cast<int>(kReadLimitMs - clock.elapsed())) <= 0)
                break;
            const ssize_t n =
                write(fd, m_sourceText.constData() + written, static_cast<std::size_t>(m_sourceText.size() - written));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        // A SIGPIPE raised meanwhile is taken here, not delivered.
        const timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    close(fd);
}

void DataControlClipboard::sourceCancelled(zwlr_data_control_source_v1* source)
{
    // Another client took the selection.
    if (source == m_source) {
        m_source = nullptr;
        m_sourceText.clear();
    }
    zwlr_data_control_source_v1_destroy(source);
}

} // namespace lumivo::host::wayland
