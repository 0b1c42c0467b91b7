#include "tests/macos/splash_probes.h"

#include <objc/runtime.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include "macos/main_thread.h"

#import "macos_frameworks.h"

namespace {

std::mutex periodsLock;
std::set<long> periodsInMicroseconds;
using SleepMethod = void (*)(id, SEL, NSTimeInterval);
SleepMethod originalSleep = nullptr;

void recordingSleep(id self, SEL selector, NSTimeInterval period) {
  if (![NSThread isMainThread]) {
    std::lock_guard<std::mutex> hold(periodsLock);
    periodsInMicroseconds.insert(lround(period * 1e6));
  }
  originalSleep(self, selector, period);
}

}  // namespace

// Every NSThread sleep of the process is noted, from its start.
@interface QVSleepRecorder : NSObject
@end

@implementation QVSleepRecorder
+ (void)load {
  Method sleep = class_getClassMethod([NSThread class], @selector(sleepForTimeInterval:));
  // IMP stands for every method's type; casts through void (*)() say so.
  IMP previous = method_setImplementation(sleep, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(recordingSleep)));
  originalSleep = reinterpret_cast<SleepMethod>(reinterpret_cast<void (*)()>(previous));
}
@end

std::string splashWindowLevels() {
  std::string answer = "none";
  runOnMainThread([&] {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
      NSWindow* window = [windows objectAtIndex:i];
      if (![[window contentView] isKindOfClass:NSClassFromString(@"SplashView")]) continue;
      answer = std::to_string(long([window level])) + " " + std::to_string(long(NSFloatingWindowLevel));
    }
  });
  return answer;
}

std::string threadSleepPeriods() {
  std::lock_guard<std::mutex> hold(periodsLock);
  std::string answer;
  for (long microseconds : periodsInMicroseconds) {
    char text[32];
    snprintf(text, sizeof text, "%s%.3f", answer.empty() ? "" : " ", double(microseconds) / 1e6);
    answer += text;
  }
  periodsInMicroseconds.clear();
  return answer;
}
