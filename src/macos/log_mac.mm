// The macOS copy of every log message, without its prefix, in the system log.
#include "support/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#import "macos_frameworks.h"

// The message is formatted as for the log file and taken as UTF-8 (Cocoa
// would read "%s" arguments in the C-string encoding, which is not UTF-8);
// it goes to NSLog through "%@" so that a '%' in it is not read as a format.
void mirrorLogMessage(const char* format, va_list args) {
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
