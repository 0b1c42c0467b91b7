#include "macos/url_handler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#import "macos_frameworks.h"

@interface URLHandler : NSObject {
  // Written by the main thread, read by the run thread. A text is published
  // whole (release store after the copy) and never changed or freed, so a
  // pointer once read stays valid.
  std::atomic<const char*>* requestedURL;
}
- (id)init;
- (const char*)getRequestedURL;
- (void)handleURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)replyEvent;
@end

@implementation URLHandler

- (id)init {
  self = [super init];
  if (self != nil) requestedURL = new std::atomic<const char*>(nullptr);
  return self;
}

- (const char*)getRequestedURL {
  return requestedURL->load(std::memory_order_acquire);
}

- (void)handleURLEvent:(NSAppleEventDescriptor*)event withReplyEvent:(NSAppleEventDescriptor*)replyEvent {
  NSString* text = [[event paramDescriptorForKeyword:keyDirectObject] stringValue];
  if (text == nil) {
    NSLog(@"[Quolvane] [URL] Request received without a URL text; ignored\n");
    return;
  }
  NSLog(@"[Quolvane] [URL] Request received to open URL %@\n", text);
  const char* utf8 = [text UTF8String];
  if (utf8 == nullptr) {
    NSLog(@"[Quolvane] [URL] The URL has no UTF-8 form; ignored\n");
    return;
  }
  size_t length = strlen(utf8);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) {
    NSLog(@"[Quolvane] [URL] No memory for the URL; ignored\n");
    return;
  }
  memcpy(copy, utf8, length + 1);
  // The previous text is kept: the run thread may hold it.
  requestedURL->store(copy, std::memory_order_release);
  // The text's own UTF-8 bytes, not "%s", which a Mac decodes in another
  // encoding.
  NSLog(@"[Quolvane] [URL] Converted URL to '%@'\n", text);
}

@end

namespace {

// Made before the run thread starts and kept for the life of the process.
URLHandler* urlHandler = nil;

}  // namespace

void registerOSXEventListener() {
  urlHandler = [[URLHandler alloc] init];
  NSLog(@"[Wrapper] Registering shared apple event manager handler\n");
  [[NSAppleEventManager sharedAppleEventManager] setEventHandler:urlHandler
                                                     andSelector:@selector(handleURLEvent:withReplyEvent:)
                                                   forEventClass:kInternetEventClass
                                                      andEventID:kAEGetURL];
}

const char* getRequestedURL() {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const char* url = [urlHandler getRequestedURL];
  if (url != nullptr) {
    NSLog(@"[Quolvane] [URL] Latest request is '%@'\n", [NSString stringWithUTF8String:url]);
  } else {
    NSLog(@"[Quolvane] [URL] Latest request is NULL\n");
  }
  [pool release];
  return url;
}
