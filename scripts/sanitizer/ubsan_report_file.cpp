// Linked into every program of the sanitized build (LUMIVO_SANITIZE): writes each
// UndefinedBehaviorSanitizer report to $LUMIVO_SANITIZER_REPORTS/ubsan.<pid>, with its stack.
// GCC's UBSan runtime is a library of its own beside AddressSanitizer's; its log_path reaches
// AddressSanitizer's report file, not its own, so without this hook a report of an agent or server
// started by a test went only to a standard error the test may never show.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __ubsan_get_current_report_data(const char** kind, const char** message, const char** file, unsigned* line,
                                     unsigned* column, char** address);
void __sanitizer_print_stack_trace();

// Named by the link option -u so the linker takes this file out of its archive.
// A function, not a variable: a program and its libraries all carry it, and AddressSanitizer
// takes a global defined twice for a fault.
void lumivo_ubsan_report_file() {}

// Called by the UBSan runtime (its own definition is weak) for every report not suppressed.
void __ubsan_on_report()
{
    const char* directory = std::getenv("LUMIVO_SANITIZER_REPORTS");
    if (!directory)
        return;
    const char *kind = nullptr, *message = nullptr, *file = nullptr;
    unsigned line = 0, column = 0;
    char* address = nullptr;
    __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
    char path[4096];
    std::snprintf(path, sizeof path, "%s/ubsan.%d", directory, static_cast<int>(::getpid()));
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[4096];
    const int length = std::snprintf(text, sizeof text, "%s:%u:%u: runtime error: %s [%s]\n", file ? file : "?", line,
                                     column, message ? message : "?", kind ? kind : "?");
    if (length > 0) {
        const size_t size = length < static_cast<int>(sizeof text) ? length : sizeof text - 1;
        const ssize_t written = ::write(fd, text, size);
        static_cast<void>(written); // a report that cannot be filed still reaches standard error
    }
    ::close(fd);
    // The stack goes to AddressSanitizer's report file of the same process (asan.<pid>).
    __sanitizer_print_stack_trace();
}
}
