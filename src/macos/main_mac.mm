// The macOS runner's entry. The main thread belongs to AppKit: it runs the
// event loop, which delivers URL-open events and draws the splash. The whole
// run (run -> extractWrapperTail) happens on a second POSIX thread, the run
// thread, which ends the process with exit and its status.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "macos/main_thread.h"
#include "macos/url_handler.h"
#include "runner/runner.h"

#import "macos_frameworks.h"

namespace {

// The run thread's stack holds the run's path buffers and the in-process
// JVM's start; macOS gives secondary threads only 512 KB by default.
constexpr size_t kRunThreadStack = 8 * 1024 * 1024;

void* runThread(void*) {
  // Every raw thread needs its own pool; this one lives as long as the run.
  [[NSAutoreleasePool alloc] init];
  return run(nullptr);
}

// Applies the bundle name to the titles of the application menu's items.
void titleApplicationMenu(NSString* bundleName) {
  NSMenu* mainMenu = [NSApp mainMenu];
  if (mainMenu == nil || [mainMenu numberOfItems] == 0) return;
  NSMenu* applicationMenu = [[mainMenu itemAtIndex:0] submenu];
  for (NSInteger i = 0; i < [applicationMenu numberOfItems]; ++i) {
    NSMenuItem* item = [applicationMenu itemAtIndex:i];
    [item setTitle:[NSString stringWithFormat:[item title], bundleName]];
  }
}

void loadApplicationMenu(NSApplication* application) {
  NSBundle* javaVM = [NSBundle bundleWithPath:@"/System/Library/Frameworks/JavaVM.framework"];
  NSString* nib = [javaVM pathForResource:@"DefaultApp" ofType:@"nib"];
  if (nib == nil) return;
  NSDictionary* names = [NSDictionary dictionaryWithObject:application forKey:@"NSOwner"];
  [NSBundle loadNibFile:nib externalNameTable:names withZone:[application zone]];
}

}  // namespace

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSLog(@"------------OSX Wrapper Start-------------\n");
  for (int i = 0; i < argc; ++i) NSLog(@"main(%d)=%@\n", i, [NSString stringWithUTF8String:argv[i]]);
  NSLog(@"Starting up runner\n");
  setRunArguments(argc, argv);

  NSApplication* application = [NSApplication sharedApplication];
  NSLog(@"Created application\n");
  registerOSXEventListener();
  NSLog(@"Registered OS X Event Listener\n");
  watchApplicationLaunch();

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kRunThreadStack);
  pthread_t runThreadId;
  if (pthread_create(&runThreadId, &attributes, runThread, nullptr) != 0) {
    // Nothing else would ever end the process.
    NSLog(@"Unable to start the run thread\n");
    exitRun(1);
  }
  pthread_attr_destroy(&attributes);

  NSString* bundleName = [[[NSBundle mainBundle] infoDictionary] objectForKey:@"CFBundleName"];
  NSLog(@"String is %@\n", bundleName);
  loadApplicationMenu(application);
  titleApplicationMenu(bundleName);

  [application performSelectorOnMainThread:@selector(run) withObject:nil waitUntilDone:YES];
  [pool release];
  return 0;
}
