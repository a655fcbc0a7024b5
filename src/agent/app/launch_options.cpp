/*
 * Turns the host's command-line arguments into a LaunchOptions record and builds the usage text.
 * parseLaunchOptions walks the arguments once, from left to right. Mode flags overwrite one
 * another, so the last one wins, and flags that take a value consume the argument after them. The
 * first problem returns at once with error set. The check that --server goes with --pair runs only
 * after the loop, so the order of the two on the line does not matter.
 */
#include "app/launch_options.h"

namespace lumivo {

LaunchOptions parseLaunchOptions(const QStringList& arguments)
{
    LaunchOptions options;
    // Returns a copy with error filled in; fields set by earlier arguments stay in that copy as
    // they were.
    auto fail = [&options](const QString& text) {
        options.error = text;
        return options;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Advances i when it takes the next argument, so the loop skips that argument. A following
        // argument that starts with "--" is not taken: "--pair --quit" fails instead of pairing
        // with the code "--quit", while "--pair -h" takes "-h" as the code.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QStringLiteral("--")))
                return std::nullopt;
            return arguments[++i];
        };
        // Mode flags change only mode: "--help --version" ends as Version, and "--pair ABC --quit"
        // ends as Quit with installCode still ABC.
        if (arg == u"--help" || arg == u"-h") {
            options.mode = LaunchOptions::Mode::Help;
        } else if (arg == u"--version") {
            options.mode = LaunchOptions::Mode::Version;
        } else if (arg == u"--autostart") {
            options.autostart = true;
        } else if (arg == u"--quit") {
            options.mode = LaunchOptions::Mode::Quit;
        } else if (arg == u"--pair") {
            const std::optional<QString> code = value();
            if (!code || code->trimmed().isEmpty())
                return fail(QStringLiteral("--pair needs an install code"));
            options.mode = LaunchOptions::Mode::Pair;
            // The code is stored untrimmed; only the blank check trims it.
            options.installCode = *code;
        } else if (arg == u"--log-level") {
            const std::optional<QString> name = value();
            // A missing value and an unknown level name both give the same error.
            const std::optional<LogLevel> level = name ? parseLogLevel(*name) : std::nullopt;
            if (!level)
                return fail(QStringLiteral("--log-level needs error, warn, info or debug"));
            options.logLevel = *level;
        } else if (arg == u"--server") {
            const std::optional<QString> url = value();
            if (!url || url->trimmed().isEmpty())
                return fail(QStringLiteral("--server needs the management server's URL"));
            options.serverUrl = url->trimmed();
        } else {
            // Any other word, such as a value with no flag before it, stops the parse.
            return fail(QStringLiteral("unknown argument: %1").arg(arg));
        }
    }
    // "--server URL --pair CODE" passes here as well, because the check runs after every argument
    // has been read.
    if (!options.serverUrl.isEmpty() && options.mode != LaunchOptions::Mode::Pair)
        return fail(QStringLiteral("--server only goes with --pair"));
    return options;
}

QString launchHelp(const QString& version)
{
    return QStringLiteral("Usage: lumivo-remote-agent [--pair CODE [--server URL]] [--log-level LEVEL] [--quit]\n"
                          "                           [--version] [--help]\n"
                          "\n"
                          "Lumivo Remote Agent %1: keeps this exhibit PC managed by its server.\n"
                          "\n"
                          "Without arguments it runs the agent. Only one copy runs per machine: starting it again\n"
                          "brings the running copy's console to the screen and exits.\n"
                          "\n"
                          "  --pair CODE      pair with the management server using an install code, print the\n"
                          "                   device id and exit (0 paired, 1 refused, 2 bad usage, 3 server\n"
                          "                   unreachable or failing); a running copy restarts to use it\n"
                          "  --server URL     the management server to pair with (saved on success)\n"
                          "  --log-level LEVEL\n"
                          "                   what reaches the log: error, warn, info (the default: the history\n"
                          "                   and warnings) or debug; started by systemd the agent logs to the\n"
                          "                   journal, else to ~/.local/state/lumivo-remote-agent/agent.log\n"
                          "  --quit           make the running copy quit and stay stopped until the next login\n"
                          "  --version        print the version\n"
                          "  --help           print this text\n"
                          "\n"
                          "Settings come from CMS_AGENT_* environment variables, then from lumivo_agent_config.json\n"
                          "in its configuration folder. With CMS_AGENT_INSTALL_CODE set, an unpaired agent pairs\n"
                          "itself at start-up. Without a display it runs headless (QT_QPA_PLATFORM=offscreen).\n")
        .arg(version);
}

} // namespace lumivo
