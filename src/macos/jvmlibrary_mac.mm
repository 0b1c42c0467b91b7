// macOS: the JVM library of a JRE in bundle layout, and the loading of the
// JRE plug-in bundle before the in-process launch.
#include <CoreFoundation/CoreFoundation.h>

#import <Foundation/Foundation.h>

#include <cstdio>
#include <string>

#include "launcher/jnilauncher.h"
#include "macos/jvmlibrary_mac.h"
#include "support/log.h"

void* loadJVMLibrary(const std::string& jreFolder) {
  return loadFirstJVMLibrary(jreFolder, {
                                            "lib/server/libjvm.dylib",
                                            "Contents/Home/lib/server/libjvm.dylib",
                                            "Contents/Home/jre/lib/server/libjvm.dylib",
                                        });
}

void loadOSXBundle(const std::string& bundlePath) {
  // The run thread is a plain POSIX thread: it has no pool of its own.
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  logMessage("[BundleLoader] Creating jre path URL for path %s\n", bundlePath.c_str());
  NSString* path = [NSString stringWithUTF8String:bundlePath.c_str()];
  NSURL* url = [NSURL fileURLWithPath:path isDirectory:YES];
  logMessage("[BundleLoader] Created NSURL\n");
  NSLog(@"[BundleLoader] URL is %@\n", url);
  // The bundle stays loaded for the life of the process; nothing is released.
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, (CFURLRef)url);
  if (bundle == nullptr) {
    logMessage("[BundleLoader] Bundle is null?");
  } else {
    logMessage("[BundleLoader] Created Bundle\n");
    CFErrorRef error = nullptr;
    if (CFBundleLoadExecutableAndReturnError(bundle, &error) && error == nullptr) {
      logMessage("[BundleLoader] Bundle Loaded OK\n");
    } else {
      logMessage("[BundleLoader] Could not load JRE bundle!");
    }
  }
  fflush(stderr);
  fflush(stdout);
  [pool release];
}
