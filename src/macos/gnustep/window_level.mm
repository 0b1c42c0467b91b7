#import "macos_frameworks.h"

extern "C" CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key) {
  switch (key) {
    case kCGFloatingWindowLevelKey:
      return NSFloatingWindowLevel;
    case kCGNormalWindowLevelKey:
      return NSNormalWindowLevel;
    default:
      return NSNormalWindowLevel;
  }
}
