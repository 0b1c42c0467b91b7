// Cocoa names files in UTF-8 whatever its C-string encoding; GNUstep names
// them in its C-string encoding. The test programs that run the runner's file
// handling take Cocoa's rule, so that under a Latin-1 C-string encoding a
// path handed to Foundation in the wrong encoding goes astray as on a Mac.
#import "macos_frameworks.h"

@implementation NSFileManager (CocoaFileNames)

- (const GSNativeChar*)fileSystemRepresentationWithPath:(NSString*)path {
  return path != nil ? [path UTF8String] : nullptr;
}

- (NSString*)stringWithFileSystemRepresentation:(const GSNativeChar*)string length:(NSUInteger)length {
  return [[[NSString alloc] initWithBytes:string length:length encoding:NSUTF8StringEncoding] autorelease];
}

@end
