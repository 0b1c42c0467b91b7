// Downloads against a real HTTP server on 127.0.0.1.
#include "runner/httpdownloader_linux.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/fixtures/capture.h"
#include "tests/fixtures/http_server.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Runs downloads against a LocalHttpServer and checks the result, the bytes left on disk and the
// text printed on both streams. captureDownload gathers the result and both outputs into one
// Download, so a test starts a server, serves a body, downloads into a TempDir and compares.
// ScopedEnv points the http_proxy variable at a chosen address; the environment belongs to the
// whole process, so it is set before the download and removed when the object leaves its scope.
// The progress bar and update URL tests call their functions directly, without a transfer.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals passed here
  // do.
  const char* name_;
};

struct Download {
  bool worked;
  std::string out;
  std::string err;
};

Download captureDownload(const std::string& url, const std::string& destination) {
  bool worked{};
  std::string err;
  // The two captures are nested so that one call of downloadFile fills both texts; the lambdas
  // write worked and err through references.
  std::string printed = capturedStdout([&] {
    err = capturedStderr([&] { worked = downloadFile(url, destination); });
  });
  return {worked, printed, err};
}

TEST(DownloadFile, CompletedTransferSavesTheFileExactly) {
  LocalHttpServer server;
  TempDir dir;
  std::string content(1000, 'a');
  content += "end";
  server.serve("f.bin", content);
  // Every round writes to the same out.bin, so the second and third also replace a file that
  // exists. The body is 1003 bytes and ends in "end", so a lost or repeated tail would show.
  for (const char* kind : {"/files/", "/slow/", "/nolength/"}) {
    SCOPED_TRACE(kind);
    Download d = captureDownload(server.url(std::string(kind) + "f.bin"), dir.sub("out.bin"));
    EXPECT_TRUE(d.worked);
    EXPECT_EQ(readFile(dir.sub("out.bin")), content);
    EXPECT_NE(d.out.find("[HttpDownloader] Starting download of "), std::string::npos);
    EXPECT_NE(d.out.find("[HttpDownloader] Cleaned up"), std::string::npos);
    EXPECT_EQ(d.out.find("Retrying"), std::string::npos);
  }
}

TEST(DownloadFile, ConsoleBarOnlyWhenTheLengthIsKnown) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("f.bin", std::string(5000, 'x'));
  Download slow = captureDownload(server.url("/slow/f.bin"), dir.sub("a"));
  EXPECT_NE(slow.out.find("100% [========================================]\r"), std::string::npos);
  Download unknown = captureDownload(server.url("/nolength/f.bin"), dir.sub("b"));
  EXPECT_TRUE(unknown.worked);
  // "% [" is common to every bar whatever its percentage, so its absence means that no bar was
  // drawn at all.
  EXPECT_EQ(unknown.out.find("% ["), std::string::npos);
}

TEST(DownloadFile, HttpErrorStatusIsAFailedDownload) {
  LocalHttpServer server;
  TempDir dir;
  Download d = captureDownload(server.url("/missing.txt"), dir.sub("out"));
  EXPECT_FALSE(d.worked);
  EXPECT_NE(d.err.find("[HttpDownloader] curl_easy_perform() failed: "), std::string::npos);
  EXPECT_NE(d.out.find("[HttpDownloader] Initial download failed. Retrying..."), std::string::npos);
  // The text of an error page must not land in the destination, where it could pass for the file.
  EXPECT_EQ(readFile(dir.sub("out")).find("not found"), std::string::npos);
}

TEST(DownloadFile, RetriesWithoutTheProxy) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("v.txt", "00000000042");
  // These 40 characters are longer than the 11-byte body: a download that wrote over them without
  // truncating the file would leave their tail behind.
  writeFile(dir.sub("out"), "old content that is longer than the file");
  // Nothing accepts connections on this port, and libcurl takes its proxy from http_proxy, so the
  // first attempt fails. Only a retry that ignores the variable can reach the server.
  ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()));
  Download d = captureDownload(server.base() + "v.txt", dir.sub("out"));
  EXPECT_TRUE(d.worked);
  EXPECT_NE(d.err.find("curl_easy_perform() failed"), std::string::npos);
  EXPECT_NE(d.out.find("Initial download failed. Retrying..."), std::string::npos);
  EXPECT_EQ(readFile(dir.sub("out")), "00000000042");
}

// The first attempt goes through a proxy that sends half the body and
// closes; the retry, direct, writes the file from its first byte.
TEST(DownloadFile, RetryAfterABodyCutShortHoldsOnlyTheFile) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("v.txt", "00000000042");
  ScopedEnv proxy("http_proxy", server.url(""));
  Download d = captureDownload(server.base() + "v.txt", dir.sub("out"));
  EXPECT_TRUE(d.worked);
  EXPECT_NE(d.err.find("curl_easy_perform() failed"), std::string::npos) << d.err;
  EXPECT_EQ(readFile(dir.sub("out")), "00000000042");
  // A proxy is asked for the whole address, a server only for the path. The log therefore shows
  // the first attempt through the proxy and the second one direct, and that there was no third.
  EXPECT_EQ(server.requests(), server.base() + "v.txt\n/files/v.txt\n");
}

// Headers, then nothing: the attempt ends after 30 s below 1 byte/s and the
// retry fetches the file (the server would send it only after 100 s).
TEST(DownloadFile, StalledTransferEndsAndIsTriedAgain) {
  LocalHttpServer server;
  TempDir dir;
  std::string content(1000, 's');
  server.serve("f.bin", content);
  Download d = captureDownload(server.url("/stallonce/f.bin"), dir.sub("out"));
  EXPECT_TRUE(d.worked);
  EXPECT_NE(d.err.find("[HttpDownloader] curl_easy_perform() failed: "), std::string::npos) << d.err;
  EXPECT_NE(d.out.find("[HttpDownloader] Initial download failed. Retrying..."), std::string::npos);
  EXPECT_EQ(readFile(dir.sub("out")), content);
  EXPECT_EQ(server.requests(), "/stallonce/f.bin\n/stallonce/f.bin\n");
}

// Other schemes would read local files into the install: not with a URL
// that names them, nor through a redirect.
TEST(DownloadFile, OnlyHttpAndHttps) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("secret.txt", "local secret");
  const std::string local = dir.sub("local.txt");
  // The file exists and has content, so the failure below comes from the scheme and not from a
  // missing file.
  writeFile(local, "local file");
  Download named = captureDownload("file://" + local, dir.sub("a"));
  EXPECT_FALSE(named.worked);
  EXPECT_EQ(readFile(dir.sub("a")), "");
  EXPECT_NE(named.err.find("curl_easy_perform() failed"), std::string::npos) << named.err;
  // The redirect is not followed: what arrives is the server's own page.
  Download redirected = captureDownload(server.url("/tofile/secret.txt"), dir.sub("b"));
  // Only the content is checked for the redirect, not the returned result.
  EXPECT_EQ(readFile(dir.sub("b")), "moved");
}

TEST(DownloadFile, FailsWithoutATransfer) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("v.txt", "1");
  struct Case {
    const char* what;
    std::string url;
    std::string destination;
  };
  const Case cases[] = {
      {"unreachable server", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x", dir.sub("a")},
      {"destination not writable", server.base() + "v.txt", dir.sub("no/such/folder/v.txt")},
      // What an empty update base URL leaves: a bare file name.
      {"bare file name", "Quolvane-Linux64JRE-version.txt", dir.sub("c")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(captureDownload(c.url, c.destination).worked);
  }
  EXPECT_FALSE(pathExists(dir.sub("c")));
  // The second case names a file the server does have, so the empty log shows that a destination
  // that can't be opened ends the download before any request is sent.
  EXPECT_EQ(server.requests(), "");
}

TEST(ProgressBar, Columns) {
  struct Case {
    double fraction;
    std::string text;
  };
  // The bar is 40 columns wide and the percentage is padded to three, so the bracket stays in
  // place as the number grows. One third gives 40 / 3 = 13 signs and 33%.
  const Case cases[] = {
      {0.0, "  0% [                                        ]\r"},
      {1.0 / 3.0, " 33% [=============                           ]\r"},
      {0.5, " 50% [====================                    ]\r"},
      {1.0, "100% [========================================]\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatProgressBar(c.fraction), c.text) << c.fraction;
}

TEST(ProgressBar, UnknownTotalPrintsNothing) {
  std::string printed = capturedStdout([&] {
    // With a total of 0 there is no fraction to show, so nothing is printed. The result must still
    // be 0, because libcurl aborts a transfer when its progress callback returns anything else.
    EXPECT_EQ(progress_func(nullptr, 0, 10, 0, 0), 0);
    EXPECT_EQ(progress_func(nullptr, 1000, 500, 0, 0), 0);
  });
  EXPECT_EQ(printed, " 50% [====================                    ]\r");
}

TEST(InvalidUpdateUrl, Sentinel) {
  EXPECT_EQ(std::string(kInvalidUpdateUrl).size(), 18u);
  struct Case {
    const char* url;
    bool invalid;
  };
  // The sentinel matches as a prefix, closing slash included: a path behind it still counts, the
  // same host without the slash does not, and null is accepted as not invalid.
  const Case cases[] = {
      {nullptr, false},
      {"", false},
      {"http://127.0.0.25", false},
      {"http://127.0.0.25/", true},
      {"http://127.0.0.25/updates/", true},
      {"http://127.0.0.2/", false},
      {"https://example.invalid/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isInvalidUpdateURL(c.url), c.invalid) << (c.url ? c.url : "(none)");
}

TEST(DownloadVersionFile, FetchesIntoTheFolder) {
  LocalHttpServer server;
  TempDir dir;
  server.serve("Quolvane-Linux64JRE-version.txt", "00000000007");
  capturedStdout([&] {
    downloadVersionFile(dir.path(), server.base(), "Linux64JRE");
  });
  EXPECT_EQ(readFile(dir.sub("Quolvane-Linux64JRE-version.txt")), "00000000007");
}

TEST(DownloadVersionFile, SkipsTheInvalidUpdateUrl) {
  TempDir dir;
  std::string out = capturedStdout([&] {
    downloadVersionFile(dir.path(), kInvalidUpdateUrl, "Linux64JRE");
  });
  EXPECT_NE(out.find("[Extractor] Invalid Update URL. Skipping...\n"), std::string::npos);
  // Neither a downloader message nor a file may appear: the sentinel is caught before a download
  // starts.
  EXPECT_EQ(out.find("HttpDownloader"), std::string::npos);
  EXPECT_TRUE(listDir(dir.path()).empty());
}

}  // namespace
