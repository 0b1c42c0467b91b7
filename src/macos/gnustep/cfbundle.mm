// GNUstep stand-in for CoreFoundation's bundle loading. GNUstep's NSBundle
// does not load the Contents/MacOS layout of a macOS bundle, so the bundle's
// Info.plist is read here and the executable opened with dlopen. Paths are
// UTF-8, as CoreFoundation's are.
#include <CoreFoundation/CoreFoundation.h>

#import <Foundation/Foundation.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

#include "property_list.h"

struct __CFBundle {
  std::string executable;
  void* handle = nullptr;
};

struct __CFError {
  std::string description;
};

const CFAllocatorRef kCFAllocatorDefault = nullptr;

namespace {

std::string executableName(NSString* folder) {
  NSDictionary* info = readPropertyListFile(std::string([folder UTF8String]) + "/Contents/Info.plist");
  id name = [info objectForKey:@"CFBundleExecutable"];
  if ([name isKindOfClass:[NSString class]] && [name length] > 0) return [name UTF8String];
  return [[[folder lastPathComponent] stringByDeletingPathExtension] UTF8String];
}

}  // namespace

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSURL* url = (NSURL*)bundleURL;
  CFBundleRef bundle = nullptr;
  NSString* folder = [url isFileURL] ? [url path] : nil;
  struct stat info;
  if (folder != nil && stat([folder UTF8String], &info) == 0 && S_ISDIR(info.st_mode)) {
    bundle = new __CFBundle;
    bundle->executable = std::string([folder UTF8String]) + "/Contents/MacOS/" + executableName(folder);
  }
  [pool release];
  return bundle;
}

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error) {
  if (error != nullptr) *error = nullptr;
  if (bundle == nullptr) return false;
  if (bundle->handle == nullptr) bundle->handle = dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (bundle->handle != nullptr) return true;
  if (error != nullptr) {
    const char* reason = dlerror();
    *error = new __CFError{reason != nullptr ? reason : bundle->executable};
  }
  return false;
}
