#include "xvfb.h"

#include "base/unique_fd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lumivo::test {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;
constexpr auto kToolLimit = 10s;
constexpr auto kStopLimit = 5s;
constexpr int kDisplayFdInChild = 3;

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // The child's output goes nowhere: Xvfb and xrandr chat on stderr about harmless things.
    void silence()
    {
        posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

using Fd = lumivo::UniqueFd;

pid_t spawn(const std::vector<std::string>& args, const FileActions& actions)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// The full path of `program` on PATH, so the child can exec it without searching.
std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error(program + " is not installed");
}

// Starts the server so that it dies with this process, even when the process crashes and no
// destructor runs. Between fork and exec the child makes only system calls.
pid_t spawnServer(const std::vector<std::string>& args, int displayFd)
{
    const std::string program = findProgram(args[0]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("cannot start " + args[0]);
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(displayFd, kDisplayFdInChild);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(devNull);
    return pid;
}

// Waits for `pid` up to `limit`; true with its exit status when it ended.
bool waitFor(pid_t pid, std::chrono::milliseconds limit, int* status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return done == pid;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

void stop(pid_t pid)
{
    int status = 0;
    kill(pid, SIGTERM);
    if (!waitFor(pid, std::chrono::duration_cast<std::chrono::milliseconds>(kStopLimit), &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

void runTool(const std::vector<std::string>& args)
{
    FileActions actions;
    actions.silence();
    const pid_t pid = spawn(args, actions);
    int status = 0;
    if (!waitFor(pid, std::chrono::duration_cast<std::chrono::milliseconds>(kToolLimit), &status)) {
        stop(pid);
        throw std::runtime_error(args[0] + " did not finish");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& a : args)
            command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error(command + " failed");
    }
}

// Physical size in millimetres at 96 dots per inch, as XRandR wants it next to the pixels.
int millimetres(int pixels)
{
    return pixels * 254 / 960;
}

} // namespace

Xvfb::Xvfb(Options options)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    Fd readEnd(ends[0]);
    // Well away from the number the child receives it as, so the dup always happens (and clears
    // close-on-exec there); the child's stray descriptors stay behind close-on-exec.
    Fd writeEnd(fcntl(ends[1], F_DUPFD_CLOEXEC, 64));
    ::close(ends[1]);

    const std::string screen =
        std::to_string(options.width) + "x" + std::to_string(options.height) + "x" + std::to_string(options.depth);
    // -noreset keeps the monitors when the last client leaves.
    std::vector<std::string> args{"Xvfb",     "-displayfd", std::to_string(kDisplayFdInChild),
                                  "-screen",  "0",          screen,
                                  "-noreset", "-nolisten",  "tcp"};
    for (const auto& extension : options.disabledExtensions) {
        args.push_back("-extension");
        args.push_back(extension);
    }
    m_pid = spawnServer(args, writeEnd.get());
    writeEnd.reset();

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{readEnd.get(), POLLIN, 0};
        char chunk[16];
        const ssize_t n = left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0
                              ? ::read(readEnd.get(), chunk, sizeof chunk)
                              : 0;
        if (n <= 0) {
            stop(m_pid);
            throw std::runtime_error("Xvfb did not start");
        }
        number.append(chunk, static_cast<std::size_t>(n));
    }
    m_display = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb()
{
    if (m_pid > 0)
        stop(m_pid);
}

std::vector<XvfbMonitor> Xvfb::sideBySide()
{
    return {{"LEFT", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1920, 1080, false}};
}

void Xvfb::setMonitors(const std::vector<XvfbMonitor>& monitors)
{
    for (const auto& name : m_monitorNames)
        runTool({"xrandr", "-d", m_display, "--delmonitor", name});
    m_monitorNames.clear();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const XvfbMonitor& m = monitors[i];
        const std::string geometry = std::to_string(m.width) + "/" + std::to_string(millimetres(m.width)) + "x" +
                                     std::to_string(m.height) + "/" + std::to_string(millimetres(m.height)) + "+" +
                                     std::to_string(m.x) + "+" + std::to_string(m.y);
        // The first monitor takes over the screen's one output; the others are outputless.
        runTool({"xrandr", "-d", m_display, "--setmonitor", (m.primary ? "*" : "") + m.name, geometry,
                 i == 0 ? "screen" : "none"});
        m_monitorNames.push_back(m.name);
    }
}

ScopedDisplayVariable::ScopedDisplayVariable(const std::string& display)
{
    const char* old = std::getenv("DISPLAY");
    m_hadValue = old != nullptr;
    if (old)
        m_oldValue = old;
    setenv("DISPLAY", display.c_str(), 1);
}

ScopedDisplayVariable::~ScopedDisplayVariable()
{
    if (m_hadValue)
        setenv("DISPLAY", m_oldValue.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace lumivo::test
