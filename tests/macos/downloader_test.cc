// The macOS downloadFile on the run thread, against a real HTTP server on
// 127.0.0.1, while the main thread runs AppKit's loop.
#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/command_child.h"
#include "tests/fixtures/http_server.h"
#include "tests/fixtures/temp_dir.h"

namespace {

class MacDownload : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session_.problem(), "");
    std::string body;
    for (int i = 0; i < 3000; ++i) body.push_back(char('a' + i % 26));
    body_ = body;
    server_.serve("data.bin", body_);
    child_ = std::make_unique<CommandChild>(std::vector<std::string>{QV_MAC_DRIVER}, sessionEnvironment(session_));
  }

  // Downloads and gives downloadFile's result; the log lines go to logged_.
  bool download(const std::string& url, const std::string& path) {
    std::string answer = child_->send("download " + url + " " + path);
    EXPECT_TRUE(answer == "@download 1\n" || answer == "@download 0\n") << answer;
    return answer == "@download 1\n";
  }

  std::vector<std::string> finish() {
    child_->send("exit 0");
    child_->finish();
    return nslogMessages(child_->err());
  }

  GnustepSession session_;
  LocalHttpServer server_;
  TempDir dir_;
  std::string body_;
  std::unique_ptr<CommandChild> child_;
};

TEST_F(MacDownload, TransfersLogTheirProgressByTheAnnouncedLength) {
  struct Case {
    const char* path;
    bool hasLength;
  } cases[] = {{"/files/data.bin", true}, {"/slow/data.bin", true}, {"/nolength/data.bin", false}};
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string destination = dir_.sub("download-" + std::to_string(index++));
    // What stands at the destination is replaced.
    writeFile(destination, "an older file that is longer than nothing");
    EXPECT_TRUE(download(server_.url(c.path), destination));
    EXPECT_EQ(readFile(destination), body_);
  }
  std::vector<std::string> logged = finish();
  EXPECT_EQ(countOf(logged, "Starting download from = " + server_.url("/files/data.bin")), 1) << child_->err();
  EXPECT_EQ(countOf(logged, "Set destination file to " + dir_.sub("download-0")), 1) << child_->err();
  EXPECT_EQ(countOf(logged, "downloadDidFinish"), 3) << child_->err();
  // Announced lengths end at 100 percent, the unannounced one counts bytes.
  EXPECT_EQ(countOf(logged, "Percent complete - 100.000000"), 2) << child_->err();
  EXPECT_EQ(countOf(logged, "Bytes received - 3000"), 1) << child_->err();
  int percentLines = 0;
  for (const std::string& m : logged)
    if (m.rfind("Percent complete - ", 0) == 0) ++percentLines;
  // The slow answer comes in pieces, each with its line.
  EXPECT_GE(percentLines, 3) << child_->err();
}

TEST_F(MacDownload, FailedTransfersAreFailures) {
  struct Case {
    const char* name;
    std::string url;
    const char* logPrefix;
  } cases[] = {
      // As on Linux: an error page is not the file asked for.
      {"404", server_.url("/missing/data.bin"), "Download failed! HTTP status 404 from "},
      {"refused", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/data.bin",
       "Download failed! Error - "},
      // Only HTTP and HTTPS, as on Linux: an update URL must not reach files.
      {"file", "file://" + dir_.sub("local.txt"), "Download failed"},
  };
  writeFile(dir_.sub("local.txt"), "a local file");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string destination = dir_.sub(std::string("failed-") + c.name);
    EXPECT_FALSE(download(c.url, destination));
    EXPECT_FALSE(pathExists(destination));
  }
  std::vector<std::string> logged = finish();
  for (const Case& c : cases) {
    bool found = false;
    for (const std::string& m : logged) found = found || m.rfind(c.logPrefix, 0) == 0;
    EXPECT_TRUE(found) << c.name << ": " << child_->err();
  }
  EXPECT_EQ(countOf(logged, "downloadDidFinish"), 0) << child_->err();
}

}  // namespace
