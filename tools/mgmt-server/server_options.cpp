#include "server_options.h"

#include <QCommandLineParser>

namespace mgmt {

std::variant<ServerOptions, OptionsExit> parseServerOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Reference management server for the Lumivo remote agent (tests and demos).");
    const auto help = parser.addHelpOption();
    const QCommandLineOption host("host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption port("port", "Port to listen on; 0 picks a free one (default 0).", "port", "0");
    const QCommandLineOption tlsCert("tls-cert", "PEM certificate: serve HTTPS and WSS.", "file");
    const QCommandLineOption tlsKey("tls-key", "PEM private key of --tls-cert.", "file");
    const QCommandLineOption installCode("install-code", "Issue an install code (repeatable).", "code");
    const QCommandLineOption pollInterval("poll-interval", "pollInterval handed out by pairing (default 5).", "seconds",
                                          "5");
    const QCommandLineOption pair404("pair-endpoint-404", "Answer 404 on /agent/pair-by-install-code.");
    const QCommandLineOption noWebsocket("no-websocket", "Answer relay upgrades with a plain HTTP 404.");
    const QCommandLineOption quiet("quiet", "Do not log requests to stderr.");
    const QCommandLineOption updateDir("update-dir", "Serve the files of this folder under /updates/.", "folder");
    const QCommandLineOption stateFile("state-file", "Keep devices and commands in this file across restarts.", "file");
    parser.addOptions(
        {host, port, tlsCert, tlsKey, installCode, pollInterval, pair404, noWebsocket, quiet, updateDir, stateFile});

    if (!parser.parse(arguments))
        return OptionsExit{2, parser.errorText() + "\n\n" + parser.helpText()};
    if (parser.isSet(help))
        return OptionsExit{0, parser.helpText()};
    if (!parser.positionalArguments().isEmpty())
        return OptionsExit{2, "unexpected argument: " + parser.positionalArguments().first()};

    ServerOptions options;
    options.host = parser.value(host);
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535)
        return OptionsExit{2, "invalid --port: " + parser.value(port)};
    options.port = static_cast<quint16>(portValue);
    options.pollInterval = parser.value(pollInterval).toInt(&ok);
    if (!ok || options.pollInterval < 1 || options.pollInterval > 3600)
        return OptionsExit{2, "invalid --poll-interval: " + parser.value(pollInterval)};
    options.tlsCertFile = parser.value(tlsCert);
    options.tlsKeyFile = parser.value(tlsKey);
    if (options.tlsCertFile.isEmpty() != options.tlsKeyFile.isEmpty())
        return OptionsExit{2, QStringLiteral("--tls-cert and --tls-key go together")};
    options.installCodes = parser.values(installCode);
    options.pairEndpoint404 = parser.isSet(pair404);
    options.noWebsocket = parser.isSet(noWebsocket);
    options.quiet = parser.isSet(quiet);
    options.updateDir = parser.value(updateDir);
    options.stateFile = parser.value(stateFile);
    return options;
}

} // namespace mgmt
