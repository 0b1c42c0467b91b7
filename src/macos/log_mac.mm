// The macOS logging forms: every line as on Linux, and the message, without
// its prefix, also in the system log.
#include "support/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#import "macos_frameworks.h"

namespace {

const char kStars43[] = "*******************************************\n";

// The message is formatted as for the log file and taken as UTF-8 (Cocoa
// would read "%s" arguments in the C-string encoding, which is not UTF-8);
// it goes to NSLog through "%@" so that a '%' in it is not read as a format.
void mirrorToSystemLog(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return;
  std::vector<char> text(size_t(length) + 1);
  vsnprintf(text.data(), text.size(), format, args);
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSLog(@"%@", [NSString stringWithUTF8String:text.data()]);
  [pool release];
}

void logAndMirror(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  writeLogLine(format, args);
  mirrorToSystemLog(format, copy);
  va_end(copy);
}

}  // namespace

void logMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logAndMirror(format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  logMessage("%s", kStars43);
  va_list args;
  va_start(args, format);
  logAndMirror(format, args);
  va_end(args);
  logMessage("%s", kStars43);
  fflush(stdout);
  fflush(stderr);
}
