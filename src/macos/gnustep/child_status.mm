// GNUstep's NSTask catches SIGCHLD for the whole process and its run loop
// then reaps every ended child (waitpid(-1, WNOHANG)) on the main thread,
// taking the statuses the run thread's Spawner waits for. The runner starts
// no task through Foundation, so the signal goes back to its default before
// any thread or child exists. NSTask is initialised first: its +initialize
// is the only place that installs the handler, and once the signal keeps its
// default the handler never runs to reinstall itself. GNUstep still collects
// the helpers it waits for (make_services); the others stay unreaped until
// the runner ends.
#include <signal.h>

#import "macos_frameworks.h"

@interface QVChildStatus : NSObject
@end

@implementation QVChildStatus

+ (void)load {
  [NSTask class];
  signal(SIGCHLD, SIG_DFL);
}

@end
