// The macOS logging forms: every line as on Linux, and the message, without
// its prefix, also in the system log.
#include "support/log.h"

#include <cstdarg>
#include <cstdio>

#import "macos_frameworks.h"

namespace {

const char kStars43[] = "*******************************************\n";

// Foundation formats the message itself; the copy goes to NSLog through "%@"
// so that a '%' in the arguments is not read as a format again.
void mirrorToSystemLog(const char* format, va_list args) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSString* formatText = [NSString stringWithFormat:@"%s", format];
  NSString* message = [[NSString alloc] initWithFormat:formatText arguments:args];
  NSLog(@"%@", message);
  [message release];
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
