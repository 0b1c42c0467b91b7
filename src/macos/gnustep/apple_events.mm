// The Apple event manager stand-in and the application delegate that feeds
// it from GNUstep's open-URL messages.
#import "macos_frameworks.h"

namespace {

NSNumber* handlerKey(AEEventClass eventClass, AEEventID eventID) {
  return [NSNumber numberWithUnsignedLongLong:((unsigned long long)eventClass << 32) | eventID];
}

}  // namespace

@implementation QVAppleEventDescriptor

+ (QVAppleEventDescriptor*)descriptorWithString:(NSString*)text {
  QVAppleEventDescriptor* descriptor = [[[QVAppleEventDescriptor alloc] init] autorelease];
  descriptor->stringValue_ = [text copy];
  return descriptor;
}

+ (QVAppleEventDescriptor*)appleEventWithEventClass:(AEEventClass)eventClass eventID:(AEEventID)eventID {
  QVAppleEventDescriptor* event = [[[QVAppleEventDescriptor alloc] init] autorelease];
  event->eventClass_ = eventClass;
  event->eventID_ = eventID;
  return event;
}

- (void)dealloc {
  [stringValue_ release];
  [parameters_ release];
  [super dealloc];
}

- (AEEventClass)eventClass {
  return eventClass_;
}

- (AEEventID)eventID {
  return eventID_;
}

- (NSString*)stringValue {
  return stringValue_;
}

- (QVAppleEventDescriptor*)paramDescriptorForKeyword:(AEKeyword)keyword {
  return [parameters_ objectForKey:[NSNumber numberWithUnsignedInt:keyword]];
}

- (void)setParamDescriptor:(QVAppleEventDescriptor*)descriptor forKeyword:(AEKeyword)keyword {
  if (parameters_ == nil) parameters_ = [[NSMutableDictionary alloc] init];
  [parameters_ setObject:descriptor forKey:[NSNumber numberWithUnsignedInt:keyword]];
}

@end

/// One registered handler: the object and its selector.
@interface QVAppleEventHandler : NSObject {
 @public
  id target;
  SEL selector;
}
@end

@implementation QVAppleEventHandler
@end

@implementation QVAppleEventManager

+ (QVAppleEventManager*)sharedAppleEventManager {
  static QVAppleEventManager* shared = nil;
  // Made on the main thread by the runner before any other thread exists.
  if (shared == nil) shared = [[QVAppleEventManager alloc] init];
  return shared;
}

- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID {
  if (handlers_ == nil) handlers_ = [[NSMutableDictionary alloc] init];
  QVAppleEventHandler* entry = [[QVAppleEventHandler alloc] init];
  entry->target = handler;
  entry->selector = handleEventSelector;
  [handlers_ setObject:entry forKey:handlerKey(eventClass, eventID)];
  [entry release];
}

- (void)removeEventHandlerForEventClass:(AEEventClass)eventClass andEventID:(AEEventID)eventID {
  [handlers_ removeObjectForKey:handlerKey(eventClass, eventID)];
}

- (void)dispatchRawAppleEvent:(QVAppleEventDescriptor*)event {
  QVAppleEventHandler* entry = [handlers_ objectForKey:handlerKey([event eventClass], [event eventID])];
  if (entry == nil) return;
  QVAppleEventDescriptor* reply = [QVAppleEventDescriptor appleEventWithEventClass:0 eventID:0];
  [entry->target performSelector:entry->selector withObject:event withObject:reply];
}

@end

/// The application's delegate on GNUstep: URLs sent to the application
/// become get-URL events, and files named on the command line are taken as
/// opened (GNUstep would otherwise try to open each argument as a document
/// behind a modal alert).
@interface QVApplicationEvents : NSObject
@end

@implementation QVApplicationEvents

+ (void)load {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  // Read when the application object and its backend start: no icon window
  // of its own, and no window decorations drawn by GNUstep.
  NSDictionary* defaults = [NSDictionary dictionaryWithObjectsAndKeys:@"YES", @"GSSuppressAppIcon", @"NO",
                                                                      @"GSX11HandlesWindowDecorations", nil];
  [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
  [[NSNotificationCenter defaultCenter] addObserver:self
                                           selector:@selector(applicationWillFinishLaunching:)
                                               name:NSApplicationWillFinishLaunchingNotification
                                             object:nil];
  [pool release];
}

+ (void)applicationWillFinishLaunching:(NSNotification*)notification {
  NSApplication* application = [notification object];
  if ([application delegate] == nil) [application setDelegate:[[QVApplicationEvents alloc] init]];
}

- (BOOL)application:(NSApplication*)application openFile:(NSString*)path {
  return YES;
}

- (BOOL)application:(NSApplication*)application openFiles:(NSArray*)paths {
  return YES;
}

// The sender passes the URL's text as a string (or as an NSURL, whose text
// may already be changed). Every request becomes an event, also one without
// a text, which the handler then logs; the answer says whether a text went.
- (BOOL)application:(NSApplication*)application openURL:(id)url {
  NSString* text = nil;
  if ([url isKindOfClass:[NSURL class]]) {
    text = [url absoluteString];
  } else if ([url isKindOfClass:[NSString class]]) {
    text = url;
  }
  QVAppleEventDescriptor* event = [QVAppleEventDescriptor appleEventWithEventClass:kInternetEventClass
                                                                           eventID:kAEGetURL];
  if (text != nil) [event setParamDescriptor:[QVAppleEventDescriptor descriptorWithString:text]
                                  forKeyword:keyDirectObject];
  [[QVAppleEventManager sharedAppleEventManager] dispatchRawAppleEvent:event];
  return text != nil;
}

@end
