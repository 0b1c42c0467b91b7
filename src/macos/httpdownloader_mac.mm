// The macOS downloadFile: a Downloader is the delegate of one URL download,
// and the calling thread turns its own run loop in 0.2 s slices until the
// download has ended. No thread is made and no progress bar moves.
#include "runner/httpdownloader.h"

#include "macos/main_thread.h"

#import "macos_frameworks.h"

namespace {

constexpr NSTimeInterval kRequestTimeout = 60.0;
constexpr NSTimeInterval kRunLoopSlice = 0.2;
// As on Linux: an error page is not the file asked for.
constexpr NSInteger kFirstFailingStatus = 400;

}  // namespace

@interface Downloader : NSObject <NSURLDownloadDelegate> {
  NSURLResponse* downloadResponse;
  int32_t bytesReceived;
  BOOL isDone;
  BOOL succeeded;
}
- (BOOL)isDone;
- (NSURLResponse*)downloadResponse;
- (int32_t)bytesReceived;
/// True once the download has finished with an answer that is not an error.
- (BOOL)succeeded;
- (void)startDownloadingURL:(id)sender fromURL:(NSString*)url toFile:(NSString*)path;
- (void)setDownloadResponse:(NSURLResponse*)response;
@end

@implementation Downloader

- (void)dealloc {
  [downloadResponse release];
  [super dealloc];
}

- (BOOL)isDone {
  return isDone;
}

- (NSURLResponse*)downloadResponse {
  return downloadResponse;
}

- (int32_t)bytesReceived {
  return bytesReceived;
}

- (BOOL)succeeded {
  return succeeded;
}

- (void)startDownloadingURL:(id)sender fromURL:(NSString*)url toFile:(NSString*)path {
  NSLog(@"Starting download from = %@\n", url);
  isDone = NO;
  succeeded = NO;
  NSURL* address = [NSURL URLWithString:url];
  NSString* scheme = [[address scheme] lowercaseString];
  // Only HTTP and HTTPS, as on Linux: a file: update URL would install
  // local files.
  if (![scheme isEqualToString:@"http"] && ![scheme isEqualToString:@"https"]) address = nil;
  NSURLRequest* request = nil;
  if (address != nil)
    request = [NSURLRequest requestWithURL:address
                               cachePolicy:NSURLRequestUseProtocolCachePolicy
                           timeoutInterval:kRequestTimeout];
  NSURLDownload* download = request != nil ? [[NSURLDownload alloc] initWithRequest:request delegate:self] : nil;
  if (download == nil) {
    NSLog(@"Download failed");
    isDone = YES;
    return;
  }
  NSLog(@"Set destination file to %@\n", path);
  [download setDestination:path allowOverwrite:YES];
}

- (void)download:(NSURLDownload*)download didFailWithError:(NSError*)error {
  [download release];
  NSLog(@"Download failed! Error - %@ %@", [error localizedDescription],
        [[error userInfo] objectForKey:NSURLErrorFailingURLStringErrorKey]);
  isDone = YES;
}

- (void)downloadDidFinish:(NSURLDownload*)download {
  [download release];
  NSLog(@"%@", @"downloadDidFinish");
  succeeded = YES;
  isDone = YES;
}

- (void)setDownloadResponse:(NSURLResponse*)response {
  [response retain];
  [downloadResponse release];
  downloadResponse = response;
}

- (void)download:(NSURLDownload*)download didReceiveResponse:(NSURLResponse*)response {
  bytesReceived = 0;
  [self setDownloadResponse:response];
  if ([response isKindOfClass:[NSHTTPURLResponse class]] &&
      [(NSHTTPURLResponse*)response statusCode] >= kFirstFailingStatus) {
    // Ends the download without writing the error page.
    NSLog(@"Download failed! HTTP status %ld from %@", (long)[(NSHTTPURLResponse*)response statusCode],
          [[response URL] absoluteString]);
    [download cancel];
    // Not released inside its own callback: it goes with the run-loop slice.
    [download autorelease];
    isDone = YES;
  }
}

- (void)download:(NSURLDownload*)download didReceiveDataOfLength:(NSUInteger)length {
  long long expected = [downloadResponse expectedContentLength];
  // The count only feeds the log; it wraps as a 32-bit sum.
  bytesReceived = int32_t(uint32_t(bytesReceived) + uint32_t(length));
  if (expected == -1) {
    NSLog(@"Bytes received - %d", bytesReceived);
  } else {
    float percent = float(bytesReceived) / float(expected) * 100.0f;
    NSLog(@"Percent complete - %f", percent < 100.0f ? percent : 100.0f);
  }
}

@end

bool downloadFile(const std::string& url, const std::string& destination) {
  waitForApplicationLaunch();
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  Downloader* downloader = [[Downloader alloc] init];
  NSString* urlText = [NSString stringWithUTF8String:url.c_str()];
  NSString* pathText = [NSString stringWithUTF8String:destination.c_str()];
  [downloader startDownloadingURL:downloader fromURL:urlText toFile:pathText];
  while (![downloader isDone]) {
    NSAutoreleasePool* slicePool = [[NSAutoreleasePool alloc] init];
    [[NSRunLoop currentRunLoop] runUntilDate:[NSDate dateWithTimeIntervalSinceNow:kRunLoopSlice]];
    [slicePool release];
  }
  bool worked = [downloader succeeded];
  [downloader release];
  [pool release];
  return worked;
}
