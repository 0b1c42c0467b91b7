// Sends URL-open requests to a running GNUstep application, as another
// program opening a URL would: send_url NAME URL... waits (up to 30 s) for
// the application registered under NAME, then sends each URL's text in
// order; each send returns once the application has handled it. The text
// goes as it is, never through NSURL, which refuses some texts (escapes such
// as %41, spaces, non-ASCII) and would send nothing. Exit 2 when the
// application never answers, 1 when a URL could not be sent or was not
// taken. --not-a-url sends a number in place of a text, as a faulty sender
// might.
#import <Foundation/Foundation.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

@protocol QVOpensURLs
- (BOOL)application:(id)application openURL:(id)url;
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
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    id text = strcmp(argv[i], "--not-a-url") == 0 ? (id)[NSNumber numberWithInt:0]
                                                  : (id)[NSString stringWithUTF8String:argv[i]];
    BOOL taken = NO;
    if (text != nil) {
      @try {
        taken = [(id<QVOpensURLs>)proxy application:nil openURL:text];
      } @catch (NSException* e) {
        fprintf(stderr, "send_url: %s: %s\n", argv[i], [[e reason] UTF8String]);
      }
    }
    if (!taken) {
      fprintf(stderr, "send_url: not sent: %s\n", argv[i]);
      status = 1;
    }
  }
  [pool release];
  return status;
}
