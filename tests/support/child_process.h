// Runs part of a test in a child process: for what may block or crash (it cannot take the test
// down), for limits that hold for a whole process, and to measure the part's peak memory.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

struct ChildOutcome
{
    bool exited = false; // false: killed by a signal (the time limit among them)
    int exitCode = -1;
    long peakKilobytes = 0; // the child's largest resident size
};

// `body` returns the child's exit code. A child still running after `timeLimitSeconds` is
// stopped by its alarm, so a hang fails the test instead of stalling it.
inline ChildOutcome runInChild(const std::function<int()>& body, unsigned timeLimitSeconds = 30)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(timeLimitSeconds);
        const int code = body();
        fflush(nullptr);
        _exit(code);
    }
    ChildOutcome outcome;
    if (child < 0)
        return outcome;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

// A line of /proc/self/status in kilobytes ("VmRSS"); -1 when it is not there.
inline long statusKilobytes(const char* key)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = strlen(key);
    while (fgets(line, sizeof line, status))
        if (strncmp(line, key, length) == 0 && line[length] == ':')
            value = strtol(line + length + 1, nullptr, 10);
    fclose(status);
    return value;
}

// The memory `body` adds at its peak (getrusage in a child), in kilobytes, or -1 when it cannot
// be measured. The child starts with the parent's pages and peak, so its peak is first reset to
// what it holds.
inline long peakKilobytesAdded(const std::function<void()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const ChildOutcome outcome = runInChild(
        [&]
        {
            close(channel[0]);
            FILE* clear = fopen("/proc/self/clear_refs", "w");
            if (!clear || fputs("5", clear) < 0 || fclose(clear) != 0)
                return 1;
            const long start = statusKilobytes("VmRSS");
            body();
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const long added = usage.ru_maxrss - start;
            return write(channel[1], &added, sizeof added) == ssize_t(sizeof added) ? 0 : 1;
        });
    close(channel[1]);
    long added = -1;
    if (read(channel[0], &added, sizeof added) != ssize_t(sizeof added))
        added = -1;
    close(channel[0]);
    return outcome.exited && outcome.exitCode == 0 ? added : -1;
}
