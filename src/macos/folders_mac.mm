// The macOS doRename: before each repeated rename the file manager gets a
// try at the move.
#include "runner/folders.h"

#include "support/log.h"

#import "macos_frameworks.h"

namespace {

bool moveWithFileManager(const std::string& from, const std::string& to) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSString* source = [NSString stringWithUTF8String:from.c_str()];
  NSString* destination = [NSString stringWithUTF8String:to.c_str()];
  NSError* error = nil;
  BOOL moved = [[NSFileManager defaultManager] moveItemAtPath:source toPath:destination error:&error];
  if (!moved) NSLog(@"[Rename] Unable to move item: %@", [error localizedDescription]);
  [pool release];
  return moved;
}

bool movedByFileManager(const std::string& from, const std::string& to) {
  if (!moveWithFileManager(from, to)) return false;
  logMessage("[Rename] OSX Rename worked.\n");
  return true;
}

}  // namespace

void doRename(const std::string& from, const std::string& to) { moveFolder(from, to, movedByFileManager); }
