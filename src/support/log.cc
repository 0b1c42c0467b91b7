#include "support/log.h"

#include <sys/time.h>

#include <cstdarg>

namespace {

// Written only by the functions below; one thread logs at a time.
uint64_t lastTimestamp = 0;
FILE* fileToLogTo = nullptr;

const char kStars43[] = "*******************************************\n";
const char kPlus48[] = "++++++++++++++++++++++++++++++++++++++++++++++++\n";
const char kMinus48[] = "------------------------------------------------\n";

// What one log call writes: the prefix and the message to the log file (when
// set) and standard output, flushed.
void writeLogLine(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void writeLogLine(const char* format, va_list args) {
  uint64_t now = systemTimeMillis();
  unsigned long long elapsed = lastTimestamp == 0 ? 0 : now - lastTimestamp;
  if (fileToLogTo != nullptr) {
    va_list copy;
    va_copy(copy, args);
    fprintf(fileToLogTo, "+%-8llu ", elapsed);
    vfprintf(fileToLogTo, format, copy);
    va_end(copy);
    fflush(fileToLogTo);
  }
  fprintf(stdout, "+%-8llu ", elapsed);
  vfprintf(stdout, format, args);
  fflush(stdout);
  fflush(stderr);
  // Taken after the writes, so the next prefix shows the work in between,
  // not the time spent writing this line.
  lastTimestamp = systemTimeMillis();
}

// One log call: the line, then the platform's copy of its message.
void logCall(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void logCall(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  writeLogLine(format, args);
  mirrorLogMessage(format, copy);
  va_end(copy);
}

}  // namespace

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logCall(format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  logMessage("%s", kStars43);
  va_list args;
  va_start(args, format);
  logCall(format, args);
  va_end(args);
  logMessage("%s", kStars43);
  fflush(stdout);
  fflush(stderr);
}

uint64_t systemTimeMillis() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000 + static_cast<uint64_t>(tv.tv_usec) / 1000;
}

void logStartSection(const char* name) {
  logMessage("%s", kPlus48);
  logMessage("+++ Start: %s\n", name);
  logMessage("%s", kPlus48);
}

void logEndSection(const char* name) {
  logMessage("%s", kMinus48);
  logMessage("--- End: %s\n", name);
  logMessage("%s", kMinus48);
}

void setFileToLogTo(FILE* file) { fileToLogTo = file; }

void closeLoggedFile() {
  logMessage("[Utils] Closing logging file.\n");
  if (fileToLogTo != nullptr) {
    fclose(fileToLogTo);
    fileToLogTo = nullptr;
  }
}
