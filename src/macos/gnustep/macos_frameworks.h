// The frameworks the macOS runner is written against, as GNUstep provides
// them, with stand-ins for what GNUstep lacks: the Apple event manager (fed
// by GNUstep's own open-URL messages), a URL download that sends its
// request, and the window level keys. On a Mac the real frameworks take
// their place (src/macos/apple).
//
// Stand-ins either take a missing class's name (#define) or take over from
// GNUstep's own class (NSURLDownload), so the runner's code reads the same on
// both.
#import <Foundation/Foundation.h>
#import <AppKit/AppKit.h>

#include <stdint.h>

// ---- Apple events -------------------------------------------------------

typedef uint32_t FourCharCode;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef FourCharCode AEKeyword;
typedef FourCharCode DescType;

#define QV_FOUR_CHAR_CODE(a, b, c, d) \
  ((FourCharCode)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum {
  kInternetEventClass = QV_FOUR_CHAR_CODE('G', 'U', 'R', 'L'),
  kAEGetURL = QV_FOUR_CHAR_CODE('G', 'U', 'R', 'L'),
  keyDirectObject = QV_FOUR_CHAR_CODE('-', '-', '-', '-'),
  typeUTF8Text = QV_FOUR_CHAR_CODE('u', 't', 'f', '8'),
};

// GNUstep declares both classes without any operation; the stand-ins take
// their names in the runner's code.
#define NSAppleEventDescriptor QVAppleEventDescriptor
#define NSAppleEventManager QVAppleEventManager

/// An Apple event or one of its parameters: a text value and keyed
/// parameters.
@interface QVAppleEventDescriptor : NSObject {
  AEEventClass eventClass_;
  AEEventID eventID_;
  NSString* stringValue_;
  NSMutableDictionary* parameters_;
}
+ (QVAppleEventDescriptor*)descriptorWithString:(NSString*)text;
+ (QVAppleEventDescriptor*)appleEventWithEventClass:(AEEventClass)eventClass eventID:(AEEventID)eventID;
- (AEEventClass)eventClass;
- (AEEventID)eventID;
/// The text value; nil for an event or a descriptor without text.
- (NSString*)stringValue;
- (QVAppleEventDescriptor*)paramDescriptorForKeyword:(AEKeyword)keyword;
- (void)setParamDescriptor:(QVAppleEventDescriptor*)descriptor forKeyword:(AEKeyword)keyword;
@end

/// Keeps one handler per event class and ID. GNUstep delivers URLs sent to
/// the application (application:openURL: through its distributed-objects
/// listener) on the main thread; the manager turns each into a get-URL event
/// whose direct object holds the URL text.
@interface QVAppleEventManager : NSObject {
  NSMutableDictionary* handlers_;
}
+ (QVAppleEventManager*)sharedAppleEventManager;
- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID;
- (void)removeEventHandlerForEventClass:(AEEventClass)eventClass andEventID:(AEEventID)eventID;
/// Calls the handler registered for the event's class and ID, if any.
- (void)dispatchRawAppleEvent:(QVAppleEventDescriptor*)event;
@end

// ---- URL download -------------------------------------------------------

/// GNUstep's NSURLDownload never sends its request. Making an NSURLDownload
/// makes one of these instead: it fetches through NSURLConnection, writes the
/// body to the destination and calls the delegate's download operations on
/// the thread that made it, while that thread runs its run loop.
@interface QVURLDownload : NSURLDownload {
  id delegate_;
  NSURLConnection* connection_;
  NSString* destination_;
  BOOL allowOverwrite_;
  NSFileHandle* file_;
  NSURLRequest* request_;
  BOOL ended_;
}
@end

// ---- Window levels ------------------------------------------------------

typedef int32_t CGWindowLevel;
typedef int32_t CGWindowLevelKey;
enum {
  kCGBaseWindowLevelKey = 0,
  kCGNormalWindowLevelKey = 4,
  kCGFloatingWindowLevelKey = 5,
};

#ifdef __cplusplus
extern "C" {
#endif
/// GNUstep's own level for the key (its levels differ from the Mac's).
CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);
#ifdef __cplusplus
}
#endif
