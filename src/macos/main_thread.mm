#include "macos/main_thread.h"

#include <condition_variable>
#include <mutex>

#import "macos_frameworks.h"

namespace {

// Guards launched; the main thread sets it once, run threads wait for it.
std::mutex launchMutex;
std::condition_variable launchDone;
bool launched = false;

}  // namespace

void waitForApplicationLaunch() {
  if ([NSThread isMainThread]) return;
  std::unique_lock<std::mutex> lock(launchMutex);
  launchDone.wait(lock, [] { return launched; });
}

@interface LaunchWatcher : NSObject
+ (void)applicationDidFinishLaunching:(NSNotification*)notification;
@end

@implementation LaunchWatcher
+ (void)applicationDidFinishLaunching:(NSNotification*)notification {
  {
    std::lock_guard<std::mutex> lock(launchMutex);
    launched = true;
  }
  launchDone.notify_all();
}
@end

/// One piece of work for the main thread.
@interface MainThreadCall : NSObject {
  const std::function<void()>* work;
}
- (id)initWithWork:(const std::function<void()>*)work;
- (void)perform;
@end

@implementation MainThreadCall
- (id)initWithWork:(const std::function<void()>*)someWork {
  self = [super init];
  if (self != nil) work = someWork;
  return self;
}

- (void)perform {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  (*work)();
  [pool release];
}
@end

void watchApplicationLaunch() {
  [[NSNotificationCenter defaultCenter] addObserver:[LaunchWatcher class]
                                           selector:@selector(applicationDidFinishLaunching:)
                                               name:NSApplicationDidFinishLaunchingNotification
                                             object:nil];
}

void runOnMainThread(const std::function<void()>& work) {
  if ([NSThread isMainThread]) {
    work();
    return;
  }
  waitForApplicationLaunch();
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  MainThreadCall* call = [[MainThreadCall alloc] initWithWork:&work];
  [call performSelectorOnMainThread:@selector(perform) withObject:nil waitUntilDone:YES];
  [call release];
  [pool release];
}
