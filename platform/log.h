// The program-wide log "log.txt" in the user folder, emptied by the first line of each run.
#pragma once
#include <cstdarg>

// Writes the formatted text (which carries its own line end) to the log and to standard error.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a format and its values already gathered, for the switched log lines of the
// shell and the back buffer.
void logMessageV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
