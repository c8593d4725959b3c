// The program log as tests read it: its text from the point a test started, and a check that
// lines appear in it in order.
#pragma once
#include "platform/log.h"
#include "platform/paths.h"
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Where the log of the current user folder lies.
inline std::filesystem::path logFilePath()
{
    return userFilePath("log.txt");
}

// The log's length now: a test's own lines start there. An empty line is logged first, so that
// the emptying of a log file at its first line in a run lies behind the start.
inline size_t logLength()
{
    logMessage("%s", "");
    std::error_code error;
    const auto length = std::filesystem::file_size(logFilePath(), error);
    return error ? 0 : size_t(length);
}

// The log's text from `start` on.
inline std::string logTextFrom(size_t start)
{
    const std::string text = readFile(logFilePath());
    return start < text.size() ? text.substr(start) : std::string();
}

// True when every line appears in `text`, in this order.
inline ::testing::AssertionResult linesInOrder(const std::string& text,
                                               const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing in order: \"" << line << "\"\nlog:\n"
                                                 << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}
