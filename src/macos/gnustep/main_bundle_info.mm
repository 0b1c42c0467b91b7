// GNUstep takes a program in Contents/MacOS for a tool and looks for its
// information in Resources/Info-gnustep.plist; a Mac reads the bundle's
// Contents/Info.plist. The main bundle's information dictionary is read from
// there, as on a Mac, when the program lies in a Contents/MacOS folder.
#include <objc/runtime.h>

#import "macos_frameworks.h"

namespace {

NSBundle* mainBundle = nil;
NSDictionary* mainBundleInfo = nil;
IMP gnustepInfoDictionary = nullptr;

id infoDictionary(id self, SEL selector) {
  if (self == mainBundle) return mainBundleInfo;
  return ((id(*)(id, SEL))gnustepInfoDictionary)(self, selector);
}

}  // namespace

@interface QVMainBundleInfo : NSObject
@end

@implementation QVMainBundleInfo

+ (void)load {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSString* macos = [[[NSBundle mainBundle] executablePath] stringByDeletingLastPathComponent];
  NSString* contents = [macos stringByDeletingLastPathComponent];
  if ([[macos lastPathComponent] isEqualToString:@"MacOS"] &&
      [[contents lastPathComponent] isEqualToString:@"Contents"]) {
    // Made before any other thread exists and kept for the process's life.
    mainBundle = [[NSBundle mainBundle] retain];
    mainBundleInfo = [[NSDictionary alloc]
        initWithContentsOfFile:[contents stringByAppendingPathComponent:@"Info.plist"]];
    if (mainBundleInfo == nil) mainBundleInfo = [[NSDictionary alloc] init];
    Method method = class_getInstanceMethod([NSBundle class], @selector(infoDictionary));
    gnustepInfoDictionary = method_setImplementation(method, (IMP)infoDictionary);
  }
  [pool release];
}

@end
