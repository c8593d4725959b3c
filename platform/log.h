// The program-wide log "log.txt" in the user folder, emptied by the first line of each run.
#pragma once

// Writes the formatted text (which carries its own line end) to the log and to standard error.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
