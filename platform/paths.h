// The user folder, path separators and the small file readers every module shares.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kPathBufferSize = 260;     // userFilePath and normalisePath buffers
constexpr int kLongPathBufferSize = 512; // copyToPathBuffer

// The folder for user files: "" means the current folder.
std::string chooseUserFolder(bool portable, const char* xdgDataHome, const char* home);

// Composes the user-folder path of `name` (the folder itself for a null name) into `out`,
// creating the folders on the way. False when the path does not fit: `out` is then empty.
bool composeUserPath(const char* name, char (&out)[kPathBufferSize]);

// The path of `name` in the user folder, in a buffer overwritten by the next call (and by
// every log line). Empty, with a log line, when the path would not fit.
const char* userFilePath(const char* name);

// `path` with every backslash turned into '/', in a buffer overwritten by the next call.
// Empty, with a log line, when the path would not fit.
const char* normalisePath(const char* path);

// `text` cut to 511 characters, in a buffer overwritten by the next call.
const char* copyToPathBuffer(const char* text);

// Little-endian readers; bytes that cannot be read count as 0.
uint16_t readLE16(FILE* file);
uint32_t readLE32(FILE* file);

// Writes `text` to a temporary file beside `path` and renames it over `path`, so a crash never
// leaves half a file. False (and `path` untouched) when anything fails.
bool replaceFileContents(const char* path, const std::string& text);
