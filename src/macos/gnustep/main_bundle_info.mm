// GNUstep takes a program in Contents/MacOS for a tool and looks for its
// information in Resources/Info-gnustep.plist; a Mac reads the bundle's
// Contents/Info.plist. The main bundle's information dictionary is read from
// there, as on a Mac, when the program lies in a Contents/MacOS folder.
#include <limits.h>
#include <objc/runtime.h>
#include <unistd.h>

#include <string>

#import "macos_frameworks.h"
#include "property_list.h"

namespace {

// Plain pointers: +load runs before this file's C++ constructors would.
NSBundle* mainBundle = nil;
const std::string* infoPlist = nullptr;
IMP gnustepInfoDictionary = nullptr;

id infoDictionary(id self, SEL selector) {
  if (self != mainBundle) return ((id(*)(id, SEL))gnustepInfoDictionary)(self, selector);
  // Read on first use (not all of Foundation is ready while the program
  // loads) and kept for the process's life.
  static NSDictionary* info = [] {
    NSDictionary* read = [readPropertyListFile(*infoPlist) retain];
    return read != nil ? read : [[NSDictionary alloc] init];
  }();
  return info;
}

}  // namespace

@interface QVMainBundleInfo : NSObject
@end

@implementation QVMainBundleInfo

+ (void)load {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  // The program's own path, byte for byte (GNUstep's executablePath is
  // decoded in its C-string encoding).
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  std::string program = length > 0 ? std::string(buffer, size_t(length)) : "";
  const std::string suffix = "/Contents/MacOS/";
  size_t macos = program.rfind('/');
  if (macos != std::string::npos && macos + 1 >= suffix.size() &&
      program.compare(macos + 1 - suffix.size(), suffix.size(), suffix) == 0) {
    mainBundle = [[NSBundle mainBundle] retain];
    infoPlist = new std::string(program.substr(0, macos + 1 - suffix.size()) + "/Contents/Info.plist");
    Method method = class_getInstanceMethod([NSBundle class], @selector(infoDictionary));
    gnustepInfoDictionary = method_setImplementation(method, (IMP)infoDictionary);
  }
  [pool release];
}

@end
