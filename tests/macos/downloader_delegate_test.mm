// The Downloader's delegate callbacks called as the platform calls them:
// what the progress lines show across chunks and responses, and the request
// a download is started with.
#include <objc/runtime.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#import "macos_frameworks.h"

#include "runner/httpdownloader.h"
#include "tests/fixtures/capture.h"
#include "tests/macos/macos_test_util.h"

@protocol QVDownloaderCalls
- (void)startDownloadingURL:(id)sender fromURL:(NSString*)url toFile:(NSString*)path;
- (void)download:(NSURLDownload*)download didReceiveResponse:(NSURLResponse*)response;
- (void)download:(NSURLDownload*)download didReceiveDataOfLength:(NSUInteger)length;
- (BOOL)isDone;
@end

namespace {

// The time-out of the last request a download was made for; the download
// itself is refused, so nothing goes out.
NSTimeInterval lastTimeout = -1;

id refusingInit(id self, SEL, NSURLRequest* request, id) {
  lastTimeout = [request timeoutInterval];
  [self release];
  return nil;
}

id<QVDownloaderCalls> newDownloader() {
  // The class is reached by name only: this reference keeps the downloader's
  // object file, and the class with it, in the program.
  static bool (*volatile keep)(const std::string&, const std::string&) = &downloadFile;
  (void)keep;
  Class downloader = NSClassFromString(@"Downloader");
  EXPECT_NE(downloader, Nil);
  return [[downloader alloc] init];
}

NSURLResponse* responseOfLength(long long length) {
  return [[[NSURLResponse alloc] initWithURL:[NSURL URLWithString:@"http://127.0.0.1/file"]
                                    MIMEType:@"application/octet-stream"
                       expectedContentLength:length
                            textEncodingName:nil] autorelease];
}

// A response (its announced length, -1 for none) or a chunk of data.
struct Step {
  bool response;
  long long value;
};

TEST(MacDownloader, ProgressLinesStopAtOneHundredAndCountEachResponseAfresh) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> lines;
  } cases[] = {
      // Sizes whose shares are exact in single precision.
      {"more than announced", {{true, 100}, {false, 50}, {false, 80}},
       {"Percent complete - 50.000000", "Percent complete - 100.000000"}},
      {"a second response starts the count again", {{true, 100}, {false, 75}, {true, 1024}, {false, 64}},
       {"Percent complete - 75.000000", "Percent complete - 6.250000"}},
      {"without a length, bytes after the new response", {{true, -1}, {false, 70}, {true, -1}, {false, 30}},
       {"Bytes received - 70", "Bytes received - 30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    id<QVDownloaderCalls> downloader = newDownloader();
    std::string err = capturedStderr([&] {
      for (const Step& step : c.steps) {
        if (step.response) {
          [downloader download:nil didReceiveResponse:responseOfLength(step.value)];
        } else {
          [downloader download:nil didReceiveDataOfLength:NSUInteger(step.value)];
        }
      }
    });
    EXPECT_EQ(nslogMessages(err), c.lines) << err;
    [(id)downloader release];
    [pool release];
  }
}

TEST(MacDownloader, RequestsWaitSixtySecondsForTheServer) {
  Method init = class_getInstanceMethod([QVURLDownload class], @selector(initWithRequest:delegate:));
  ASSERT_NE(init, nullptr);
  IMP original = method_setImplementation(init, reinterpret_cast<IMP>(refusingInit));
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  id<QVDownloaderCalls> downloader = newDownloader();
  std::string err = capturedStderr([&] {
    [downloader startDownloadingURL:downloader fromURL:@"http://127.0.0.1:9/file" toFile:@"/nonexistent/file"];
  });
  method_setImplementation(init, original);
  EXPECT_EQ(lastTimeout, 60.0);
  EXPECT_TRUE([downloader isDone]);
  EXPECT_EQ(countOf(nslogMessages(err), "Download failed"), 1) << err;
  [(id)downloader release];
  [pool release];
}

}  // namespace
