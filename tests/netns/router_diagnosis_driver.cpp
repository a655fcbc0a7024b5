// Runs router diagnoses with the agent's own code and prints each as one JSON line
// {"ms": wall time, "info": record}. Settings come from the CMS_AGENT_* environment like the
// agent's; --ca adds a certificate authority (a test site's own), --repeat runs it N times.
#include "base/agent_config.h"
#include "network/router_diagnosis.h"
#include "platform/platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTimer>
#include <qcorotask.h>

#include <cstdio>

namespace {

QCoro::Task<> diagnose(lumivo::RouterSettings settings, int repeat)
{
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer wall;
        wall.start();
        const lumivo::RouterInfo info = co_await lumivo::routerDiagnosis(settings);
        const lumivo::Json line{{"ms", wall.elapsed()}, {"info", info.toJson()}};
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("Trust this PEM certificate."),
                                QStringLiteral("file"));
    const QCommandLineOption repeat(QStringLiteral("repeat"), QStringLiteral("Diagnoses to run."), QStringLiteral("n"),
                                    QStringLiteral("1"));
    parser.addOptions({ca, repeat});
    parser.addHelpOption();
    parser.process(app);

    if (parser.isSet(ca)) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!tls.addCaCertificates(parser.value(ca))) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(parser.value(ca)));
            return 2;
        }
        QSslConfiguration::setDefaultConfiguration(tls);
    }
    const lumivo::AgentConfig config = lumivo::AgentConfig::load(lumivo::configFolder());
    const lumivo::RouterSettings settings = lumivo::routerSettings(&config);
    QTimer::singleShot(0, &app, [&] { diagnose(settings, std::max(1, parser.value(repeat).toInt())); });
    return app.exec();
}
