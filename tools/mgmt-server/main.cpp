// lumivo-mgmt-server: a small management server the agent can pair with, for integration
// tests and demos. Prints "listening on <port>" once it accepts connections.
#include "listener.h"
#include "mgmt_server.h"
#include "server_options.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivo-mgmt-server"));

    auto parsed = mgmt::parseServerOptions(app.arguments());
    if (auto* exit = std::get_if<mgmt::OptionsExit>(&parsed)) {
        std::fprintf(exit->code == 0 ? stdout : stderr, "%s\n", qPrintable(exit->text));
        return exit->code;
    }
    const mgmt::ServerOptions& options = std::get<mgmt::ServerOptions>(parsed);

    std::optional<mgmt::TlsIdentity> tls;
    QString error;
    if (!options.tlsCertFile.isEmpty()) {
        tls = mgmt::loadTlsIdentity(options.tlsCertFile, options.tlsKeyFile, error);
        if (!tls) {
            std::fprintf(stderr, "lumivo-mgmt-server: %s\n", qPrintable(error));
            return 1;
        }
    }

    mgmt::MgmtServer server(options, std::move(tls));
    if (!server.loadState(error)) {
        std::fprintf(stderr, "lumivo-mgmt-server: cannot read the state file: %s\n", qPrintable(error));
        return 1;
    }
    if (!server.listen(options.host, options.port, error)) {
        std::fprintf(stderr, "lumivo-mgmt-server: cannot listen on %s:%u: %s\n", qPrintable(options.host),
                     unsigned(options.port), qPrintable(error));
        return 1;
    }
    // Tests start the server on port 0 and read this line to learn the port.
    std::printf("listening on %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
