#pragma once
// The self-update: the manifest check, and the installation (download, signature, unpack,
// hand-over to the detached installer, exit).
#include "base/agent_context.h"
#include "base/json.h"
#include "update/update_http.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

struct UpdateState {
    std::optional<QString> availableVersion;
    std::optional<Json> availableUpdate;
    bool updating = false;
    std::optional<QString> updateStatus;
    std::optional<double> updateProgress;
    int lastDownloadPercent = -1;
};

class Updater {
public:
    // `trustedKey` is the minisign public key packages must be signed with (the build's own);
    // `exitProcess` ends the agent once the installer runs.
    Updater(AgentContext& agent, update::HttpClients http, QByteArray trustedKey, std::function<void()> exitProcess);

    const UpdateState& state() const { return m_state; }
    // The largest package accepted (512 MiB); tests lower it.
    void setPackageLimit(qint64 bytes) { m_packageLimit = bytes; }
    // The key packages must be signed with; tests sign with their own.
    void setTrustedKey(const QByteArray& key) { m_trustedKey = key; }

    QCoro::Task<Json> checkForUpdate(bool silent = false);
    QCoro::Task<Json> installUpdate(Json payload);
    QCoro::Task<Json> installAvailableUpdate();

    // The manifest at `url` as a JSON object.
    QCoro::Task<Json> getJson(QString url);

private:
    QCoro::Task<Json> check(const AgentConfig& config);
    QCoro::Task<> install(const AgentConfig& config, QString url, Json payload);
    QCoro::Task<QByteArray> fetchSignature(const AgentConfig& config, const QString& url, const Json& payload);
    void progressStep(qint64 received, qint64 total);
    void setUpdateStatus(const std::optional<QString>& status, std::optional<double> progress);

    AgentContext& m_agent;
    update::HttpClients m_http;
    QByteArray m_trustedKey;
    std::function<void()> m_exitProcess;
    UpdateState m_state;
    qint64 m_packageLimit = update::kMaxPackageBytes;
};

} // namespace lumivo
