// The macOS doRename: before each repeated rename the file manager gets a
// try at the move.
#include "runner/folders.h"

#include <cerrno>
#include <cstdio>

#include "runner/jreutils.h"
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

}  // namespace

void doRename(const std::string& from, const std::string& to) {
  printWorkingDir();
  if (rename(from.c_str(), to.c_str()) == 0) {
    logMessage("[Rename] File '%s' renamed to '%s'\n", from.c_str(), to.c_str());
    return;
  }
  int error = errno;
  for (int pass = 1; pass < kRenameAttempts; ++pass) {
    logMessage("[Rename] Could not rename '%s' to '%s' [%d]\n", from.c_str(), to.c_str(), error);
    if (moveWithFileManager(from, to)) {
      logMessage("[Rename] OSX Rename worked.\n");
      logMessage("[Rename] File '%s' renamed to '%s'\n", from.c_str(), to.c_str());
      return;
    }
    millisleep(kRenameWaitMs);
    if (rename(from.c_str(), to.c_str()) == 0) {
      logMessage("[Rename] File '%s' renamed to '%s'\n", from.c_str(), to.c_str());
      return;
    }
    error = errno;
  }
  renameByCopy(from, to, error);
}
