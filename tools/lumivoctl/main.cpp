// lumivoctl: a technician's command line for the agent's LAN HTTP API.
#include "command_line.h"
#include "exit_codes.h"
#include "help_text.h"
#include "session.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <optional>

using namespace lumivoctl;

namespace {

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QCoro::Task<> runVerb(Session& session, int& status)
{
    try {
        co_await session.args().verb->run(session);
        status = kOk;
    } catch (const CliError& error) {
        session.out().failure(error);
        if (error.code() == kUsage)
            print(stderr, QStringLiteral("usage: ") + verbSynopsis(*session.args().verb) + u'\n');
        status = error.code();
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    // Every chunk of a transfer passes through several buffers of megabytes. Above glibc's mmap
    // threshold each would be fresh pages from the kernel, faulted in and handed back per chunk:
    // that churn cost more CPU than the whole JSON protocol. Keep them on the heap and reuse them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumivoctl"));

    const Verb* resolved = nullptr;
    CommandLine line;
    try {
        line = parseCommandLine(argc, argv, resolved);
    } catch (const CliError& error) {
        // A script that asked for JSON gets its failure object even when the line did not parse.
        const bool json =
            std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--json") == 0; });
        Output(json).failure(error);
        print(stderr, resolved ? QStringLiteral("usage: ") + verbSynopsis(*resolved) + u'\n' : usageLine() + u'\n');
        return error.code();
    }
    switch (line.action) {
    case Action::Version:
        print(stdout, QStringLiteral("lumivoctl " LUMIVOCTL_VERSION "\n"));
        return kOk;
    case Action::Manual:
        print(stdout, manualPage());
        return kOk;
    case Action::BashCompletion:
        print(stdout, bashCompletion());
        return kOk;
    case Action::Help: {
        const QString text = helpFor(line.topic);
        if (text.isEmpty()) {
            print(stderr, QStringLiteral("lumivoctl: no help for '%1'\n%2\n").arg(line.topic.join(u' '), usageLine()));
            return kUsage;
        }
        print(stdout, text);
        return kOk;
    }
    case Action::Run:
        break;
    }

    Session session(std::move(line.invocation));
    int status = kOk;
    std::optional<QCoro::Task<>> task;
    // Started from the event loop: the verbs' network replies need it running.
    QTimer::singleShot(0, &app, [&] { task.emplace(runVerb(session, status)); });
    app.exec();
    return status;
}
