/*
 * Wraps variadic arguments in a va_list for writeLogLine.
 */
#include "support/log.h"

#include <cstdarg>
#include <cstdio>

namespace {

const char kStars43[] = "*******************************************\n";

}  // namespace

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLogLine(format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  logMessage("%s", kStars43);
  va_list args;
  va_start(args, format);
  // Called directly, since the variadic logMessage cannot take a va_list.
  writeLogLine(format, args);
  va_end(args);
  logMessage("%s", kStars43);
  fflush(stdout);
  fflush(stderr);
}
