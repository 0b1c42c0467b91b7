// Sends URL-open requests to a running GNUstep application, as another
// program opening a URL would: send_url NAME URL... waits (up to 30 s) for
// the application registered under NAME, then sends each URL in order; each
// send returns once the application has handled it. Exit 2 when the
// application never answers. After --text the URLs go as strings (NSURL
// refuses non-ASCII text).
#import <Foundation/Foundation.h>

#include <unistd.h>

#include <cstring>

@protocol QVOpensURLs
- (BOOL)application:(id)application openURL:(NSURL*)url;
@end

int main(int argc, char** argv) {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  if (argc < 3) return 64;
  NSString* name = [NSString stringWithUTF8String:argv[1]];
  id proxy = nil;
  for (int attempt = 0; attempt < 300 && proxy == nil; ++attempt) {
    proxy = [NSConnection rootProxyForConnectionWithRegisteredName:name host:@""];
    if (proxy == nil) usleep(100000);
  }
  if (proxy == nil) return 2;
  bool asText = false;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--text") == 0) {
      asText = true;
      continue;
    }
    NSString* text = [NSString stringWithUTF8String:argv[i]];
    id url = asText ? (id)text : (id)[NSURL URLWithString:text];
    [(id<QVOpensURLs>)proxy application:nil openURL:url];
  }
  [pool release];
  return 0;
}
