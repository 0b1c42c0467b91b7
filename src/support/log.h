#pragma once
// Logging shared by every program: each line is prefixed with the
// milliseconds since the previous log call ended and flushed at once to
// standard output and, while one is set, to the log file.

#include <cstdarg>
#include <cstdint>
#include <cstdio>

/// Wall-clock milliseconds since the Unix epoch (64 bits on every build).
uint64_t systemTimeMillis();

/// One log call: the "+%-8llu " prefix, then the formatted message. The
/// message carries its own line end.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The message between two lines of 43 '*', three log calls in all.
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Each platform's copy of a log call's message, without its prefix, in a log
/// of the system's (macOS: the system log); the Linux form keeps none.
void mirrorLogMessage(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

/// Frames a stage of a run with lines of 48 '+' (start) or '-' (end).
void logStartSection(const char* name);
void logEndSection(const char* name);

/// Sets the file every line is also written to (null: standard output only).
/// The previous file is neither flushed nor closed.
void setFileToLogTo(FILE* file);

/// Logs the closing line, then closes the log file if one is set.
void closeLoggedFile();
