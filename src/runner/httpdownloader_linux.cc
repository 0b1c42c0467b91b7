#include "runner/httpdownloader_linux.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>

#include "runner/curl_binding.h"
#include "splash/splash.h"

namespace {

constexpr int kBarColumns = 40;
constexpr long kConnectTimeoutSeconds = 30;
// Slower than this for that long counts as a stalled transfer.
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 30;

struct DownloadRequest {
  std::string url;
  std::string destination;
};

// Written by the worker, read by downloadFile after the join.
bool downloadWorked = false;

void say(const char* text) {
  puts(text);
  fflush(stdout);
}

// A URL without "scheme://" is a file name left over from an empty update
// base URL: libcurl would guess a host from it.
bool hasScheme(const std::string& url) {
  size_t separator = url.find("://");
  return separator != std::string::npos && separator > 0;
}

enum class Attempt {
  kCompleted,
  kFailed,
  // No handle, or one that cannot be limited to HTTP: trying again would
  // meet the same.
  kNoHandle,
};

// Only HTTP and HTTPS, also where a server redirects: a file:// update URL
// would install local files. Libraries before 7.85 know only the bit masks.
bool restrictToHttp(const CurlApi& api, CURL* curl) {
  if (api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK) {
    return true;
  }
  const long http = CURLPROTO_HTTP | CURLPROTO_HTTPS;
  return api.easy_setopt(curl, CURLOPT_PROTOCOLS, http) == CURLE_OK &&
         api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, http) == CURLE_OK;
}

Attempt performTransfer(const DownloadRequest& request, FILE* destination, bool withoutProxy) {
  const CurlApi* api = loadCurl();
  CURL* curl = api != nullptr ? api->easy_init() : nullptr;
  if (curl == nullptr) {
    if (!withoutProxy) say("[HttpDownloader] Unable to initialise CURL!");
    return Attempt::kNoHandle;
  }
  if (!withoutProxy) say("[HttpDownloader] Setting up download options");
  if (!restrictToHttp(*api, curl)) {
    say("[HttpDownloader] Unable to limit the download to HTTP and HTTPS");
    api->easy_cleanup(curl);
    return Attempt::kNoHandle;
  }
  api->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  api->easy_setopt(curl, CURLOPT_WRITEDATA, destination);
  api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  api->easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, progress_func);
  // An error page is not the file asked for.
  api->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // A server that stops answering ends the attempt instead of the run.
  api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  if (withoutProxy) api->easy_setopt(curl, CURLOPT_PROXY, "");
  if (!withoutProxy) say("[HttpDownloader] Starting download");
  CURLcode code = api->easy_perform(curl);
  bool worked = code == CURLE_OK;
  if (!worked) {
    fprintf(stderr, "[HttpDownloader] curl_easy_perform() failed: %s\n", api->easy_strerror(code));
    fflush(stderr);
  }
  if (!withoutProxy) say("[HttpDownloader] Done download");
  api->easy_cleanup(curl);
  if (!withoutProxy) say("[HttpDownloader] Cleaned up");
  return worked ? Attempt::kCompleted : Attempt::kFailed;
}

// Empties the destination for the retry, which writes from the first byte.
bool emptyForRetry(FILE* destination) {
  return fflush(destination) == 0 && ftruncate(fileno(destination), 0) == 0 && fseek(destination, 0, SEEK_SET) == 0;
}

void downloadWorker(const DownloadRequest& request) {
  FILE* destination = fopen(request.destination.c_str(), "wb");
  if (destination == nullptr) return;
  printf("[HttpDownloader] Starting download of %s to %s...\n", request.url.c_str(), request.destination.c_str());
  say("[HttpDownloader] Kickstarting curl");
  Attempt attempt = performTransfer(request, destination, false);
  if (attempt == Attempt::kFailed) {
    say("[HttpDownloader] Initial download failed. Retrying...");
    // What the first attempt left would stand before the retry's bytes.
    attempt = emptyForRetry(destination) ? performTransfer(request, destination, true) : Attempt::kFailed;
  }
  bool worked = attempt == Attempt::kCompleted;
  if (fclose(destination) != 0) worked = false;
  downloadWorked = worked;
}

}  // namespace

std::string formatProgressBar(double fraction) {
  char percent[32];
  snprintf(percent, sizeof percent, "%3.0f%% [", fraction * 100.0);
  std::string bar = percent;
  long filled = std::lround(fraction * kBarColumns);
  if (filled < 0) filled = 0;
  for (long i = 0; i < filled; ++i) bar.push_back('=');
  for (long i = filled; i < kBarColumns; ++i) bar.push_back(' ');
  bar += "]\r";
  return bar;
}

int progress_func(void*, double totalToDownload, double downloaded, double, double) {
  if (totalToDownload == 0) return 0;
  double fraction = downloaded / totalToDownload;
  fputs(formatProgressBar(fraction).c_str(), stdout);
  fflush(stdout);
  setProgress(static_cast<int>(fraction * 100.0));
  return 0;
}

bool downloadFile(const std::string& url, const std::string& destination) {
  downloadWorked = false;
  if (!hasScheme(url)) {
    printf("[HttpDownloader] Not a download URL (no update URL?): %s\n", url.c_str());
    fflush(stdout);
    return false;
  }
  DownloadRequest request{url, destination};
  try {
    std::thread worker(downloadWorker, std::cref(request));
    worker.join();
  } catch (const std::system_error&) {
    // No worker thread: the download counts as failed.
    say("[HttpDownloader] Unable to start the download thread");
    return false;
  }
  return downloadWorked;
}
