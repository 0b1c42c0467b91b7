#include "support/log.h"

#include <sys/time.h>

#include <cstdarg>

namespace {

// Written only by the functions below; one thread logs at a time.
uint64_t lastTimestamp = 0;
FILE* fileToLogTo = nullptr;

const char kPlus48[] = "++++++++++++++++++++++++++++++++++++++++++++++++\n";
const char kMinus48[] = "------------------------------------------------\n";

}  // namespace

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
