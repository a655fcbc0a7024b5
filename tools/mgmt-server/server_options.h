#pragma once
// Command-line options of the server.
#include <QString>
#include <QStringList>

#include <variant>

namespace mgmt {

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0 = any free port
    QString tlsCertFile;
    QString tlsKeyFile;
    QStringList installCodes;
    int pollInterval = 5;
    bool pairEndpoint404 = false;
    bool noWebsocket = false;
    bool quiet = false;
    QString updateDir;
    QString stateFile; // "" = everything in memory only
};

struct OptionsExit {
    int code;
    QString text; // usage or error, printed before exiting
};

std::variant<ServerOptions, OptionsExit> parseServerOptions(const QStringList& arguments);

} // namespace mgmt
