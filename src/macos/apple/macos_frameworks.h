// The frameworks the macOS runner is written against, as a Mac has them.
#import <Cocoa/Cocoa.h>
