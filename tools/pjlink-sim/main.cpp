// A PJLink projector for trying the agent without one:
//   lumivo-pjlink-sim --listen 127.0.0.5 --password secret --name "Hall B"
// Each --listen address gets its own projector with its own power and input state.
#include "pjlink_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>
#include <vector>

using lumivo::sim::PjlinkSimulator;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("PJLink class 1 projector simulator"));
    parser.addHelpOption();
    // values(listen) returns this default when the option is absent, so a bare run gives one
    // projector on 127.0.0.1.
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (repeatable)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (0 = any free port)."),
                                  QStringLiteral("port"), QStringLiteral("4352"));
    // No default value: when the option is unset the password is empty, which turns authentication
    // off.
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Require this password."),
                                      QStringLiteral("text"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Projector name."), QStringLiteral("text"));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("normal, silent, garbage, endless, close-mid-line or no-token."),
                                  QStringLiteral("mode"), QStringLiteral("normal"));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("Wait before every line sent."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption failing(QStringLiteral("failing"), QStringLiteral("Answer ERR4 (projector failure)."));
    const QCommandLineOption powerOn(QStringLiteral("power-on"), QStringLiteral("Start with the lamp on."));
    parser.addOptions({listen, port, password, name, mode, delay, failing, powerOn});
    parser.process(app);

    PjlinkSimulator::Settings settings;
    settings.password = parser.value(password);
    // Only an explicit --name replaces the name that Settings already carries.
    if (parser.isSet(name))
        settings.name = parser.value(name);
    const QString modeText = parser.value(mode);
    // Any text other than the six listed names prints help and exits with code 2; "normal" keeps
    // the default mode.
    if (modeText == u"silent")
        settings.mode = PjlinkSimulator::Mode::Silent;
    else if (modeText == u"garbage")
        settings.mode = PjlinkSimulator::Mode::Garbage;
    else if (modeText == u"endless")
        settings.mode = PjlinkSimulator::Mode::EndlessLine;
    else if (modeText == u"close-mid-line")
        settings.mode = PjlinkSimulator::Mode::CloseMidLine;
    else if (modeText == u"no-token")
        settings.mode = PjlinkSimulator::Mode::NoToken;
    else if (modeText != u"normal")
        parser.showHelp(2);
    // Non-numeric text converts to 0, which means no delay.
    settings.lineDelay = std::chrono::milliseconds(parser.value(delay).toInt());
    settings.failing = parser.isSet(failing);

    QTextStream out(stdout);
    std::vector<std::unique_ptr<PjlinkSimulator>> projectors;
    // Every address gets its own simulator built from the same Settings and the same port. With
    // port 0, each one gets its own free port, which is printed below.
    for (const QString& address : parser.values(listen)) {
        auto projector = std::make_unique<PjlinkSimulator>(settings);
        if (parser.isSet(powerOn))
            projector->setPower(QStringLiteral("1"));
        // Port text that does not parse converts to 0, so it listens on any free port.
        if (!projector->listen(QHostAddress(address), static_cast<quint16>(parser.value(port).toUInt()))) {
            QTextStream(stderr) << "cannot listen on " << address << ": " << projector->errorString() << Qt::endl;
            // The first address that fails ends the program; simulators already listening are
            // destroyed with the vector.
            return 1;
        }
        out << "PJLink simulator on " << address << ':' << projector->port() << Qt::endl;
        // The vector keeps every simulator alive until the event loop returns.
        projectors.push_back(std::move(projector));
    }
    return app.exec();
}
