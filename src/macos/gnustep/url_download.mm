// The URL download stand-in: NSURLConnection fetches, this object writes the
// body to the destination and tells the delegate what a Mac's download
// would. Everything runs on the thread that made the download, while it runs
// its run loop.
#import "macos_frameworks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

@implementation NSURLDownload (QVStandIn)

+ (id)allocWithZone:(NSZone*)zone {
  if (self == [NSURLDownload class]) return [QVURLDownload allocWithZone:zone];
  return NSAllocateObject(self, 0, zone);
}

@end

@implementation QVURLDownload

- (id)initWithRequest:(NSURLRequest*)request delegate:(id)delegate {
  // GNUstep's own initialiser would set up its download that never starts.
  self = [self init];
  if (self == nil) return nil;
  if (request == nil || [request URL] == nil) {
    [self release];
    return nil;
  }
  delegate_ = delegate;
  request_ = [request copy];
  // The connection keeps this object (its delegate) until it has ended.
  connection_ = [[NSURLConnection alloc] initWithRequest:request_ delegate:self];
  if (connection_ == nil) {
    [self release];
    return nil;
  }
  return self;
}

- (void)dealloc {
  [connection_ release];
  [request_ release];
  [destination_ release];
  [file_ release];
  [super dealloc];
}

- (NSURLRequest*)request {
  return request_;
}

- (void)setDestination:(NSString*)path allowOverwrite:(BOOL)allowOverwrite {
  [destination_ release];
  destination_ = [path copy];
  allowOverwrite_ = allowOverwrite;
}

// A fresh file at the destination: an existing entry is removed first (a
// link is removed, never followed) when overwriting is allowed. File names
// are UTF-8, as on a Mac, whatever GNUstep's C-string encoding.
- (BOOL)openDestination {
  [file_ release];
  file_ = nil;
  if (destination_ == nil) return NO;
  const char* path = [destination_ UTF8String];
  if (allowOverwrite_ && unlink(path) != 0 && errno != ENOENT) return NO;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return NO;
  file_ = [[NSFileHandle alloc] initWithFileDescriptor:fd closeOnDealloc:YES];
  return YES;
}

- (void)removeDestination {
  if (file_ == nil) return;
  [file_ release];
  file_ = nil;
  unlink([destination_ UTF8String]);
}

- (void)endWithError:(NSError*)error {
  if (ended_) return;
  ended_ = YES;
  [connection_ cancel];
  [self removeDestination];
  NSMutableDictionary* details = [NSMutableDictionary dictionaryWithDictionary:[error userInfo]];
  if ([details objectForKey:NSURLErrorFailingURLStringErrorKey] == nil && [[request_ URL] absoluteString] != nil)
    [details setObject:[[request_ URL] absoluteString] forKey:NSURLErrorFailingURLStringErrorKey];
  if ([details objectForKey:NSLocalizedDescriptionKey] == nil && [error localizedDescription] != nil)
    [details setObject:[error localizedDescription] forKey:NSLocalizedDescriptionKey];
  NSError* reported = [NSError errorWithDomain:[error domain] code:[error code] userInfo:details];
  if ([delegate_ respondsToSelector:@selector(download:didFailWithError:)])
    [delegate_ download:self didFailWithError:reported];
}

- (NSError*)fileError {
  return [NSError errorWithDomain:NSPOSIXErrorDomain
                             code:errno
                         userInfo:[NSDictionary dictionaryWithObject:@"The destination file could not be written"
                                                              forKey:NSLocalizedDescriptionKey]];
}

- (void)cancel {
  if (ended_) return;
  ended_ = YES;
  [connection_ cancel];
  [self removeDestination];
}

- (void)connection:(NSURLConnection*)connection didReceiveResponse:(NSURLResponse*)response {
  if (ended_) return;
  if ([delegate_ respondsToSelector:@selector(download:didReceiveResponse:)])
    [delegate_ download:self didReceiveResponse:response];
  if (ended_) return;
  // Each response (a redirect's, say) starts the file again.
  if (![self openDestination]) [self endWithError:[self fileError]];
}

- (void)connection:(NSURLConnection*)connection didReceiveData:(NSData*)data {
  if (ended_) return;
  if (file_ == nil && ![self openDestination]) {
    [self endWithError:[self fileError]];
    return;
  }
  const char* bytes = static_cast<const char*>([data bytes]);
  size_t left = [data length];
  while (left > 0) {
    ssize_t written = write([file_ fileDescriptor], bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      [self endWithError:[self fileError]];
      return;
    }
    bytes += written;
    left -= size_t(written);
  }
  if ([delegate_ respondsToSelector:@selector(download:didReceiveDataOfLength:)])
    [delegate_ download:self didReceiveDataOfLength:[data length]];
}

- (void)connectionDidFinishLoading:(NSURLConnection*)connection {
  if (ended_) return;
  if (file_ == nil && ![self openDestination]) {
    [self endWithError:[self fileError]];
    return;
  }
  if (fsync([file_ fileDescriptor]) != 0 && errno != EINVAL) {
    [self endWithError:[self fileError]];
    return;
  }
  ended_ = YES;
  [file_ release];
  file_ = nil;
  if ([delegate_ respondsToSelector:@selector(downloadDidFinish:)]) [delegate_ downloadDidFinish:self];
}

- (void)connection:(NSURLConnection*)connection didFailWithError:(NSError*)error {
  [self endWithError:error];
}

@end
