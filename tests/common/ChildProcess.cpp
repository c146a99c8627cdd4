/*
 * Runs a function in a forked child, so that a file size limit or a memory measurement concerns
 * that process alone. The result travels through _exit, which passes only its low 8 bits and does
 * not flush stdio buffers copied from the parent.
 */
#include "tests/common/ChildProcess.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int RunWithFileSizeLimit(off_t maxFileSize, const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // Without the signal a write past the limit fails with EFBIG instead of killing us.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(maxFileSize), static_cast<rlim_t>(maxFileSize)};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int RunMeasuringPeakMemory(const std::function<int()>& body, long& peakKiB) {
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    // Linux gives ru_maxrss in KiB. After a failure peakKiB keeps its old value.
    peakKiB = usage.ru_maxrss;
    return WEXITSTATUS(status);
}
