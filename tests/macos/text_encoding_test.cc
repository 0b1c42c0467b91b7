// Texts handed between the runner and Foundation keep their UTF-8 bytes
// even where Foundation's C-string encoding is not UTF-8, as Cocoa's is not.
#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/command_child.h"
#include "tests/fixtures/http_server.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// UTF-8 for "Café zoë": each accented letter takes two bytes (c3 a9, c3 ab), so text misread as
// Latin-1 shows two characters for one. A hex escape swallows all hex digits that follow; here a
// blank or the literal's end stops it.
const std::string kText = "Caf\xc3\xa9 zo\xc3\xab";

class MacTextEncoding : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(session_.problem(), ""); }
  GnustepSession session_;
  TempDir dir_;
};

TEST_F(MacTextEncoding, ALogLineReachesFileConsoleAndSystemLogUnchanged) {
  std::string logFile = dir_.sub("log.txt");
  RunOptions options;
  options.env = latin1SessionEnvironment(session_);
  ProcessResult r = runProcess({QV_MAC_FORMS_PROBE, "logtext", kText, logFile}, options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(readFile(logFile).find("[Probe] " + kText + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("[Probe] " + kText + "\n"), std::string::npos) << r.out;
  // File and console need only contain the line; in the system log, taken from the child's stderr,
  // it must occur exactly once.
  EXPECT_EQ(countOf(latin1NslogMessages(r.err), "[Probe] " + kText), 1) << r.err;
}

TEST_F(MacTextEncoding, ADownloadGoesToItsNonAsciiPath) {
  LocalHttpServer server;
  server.serve("data.bin", "downloaded body");
  // Folder and file name both hold a non-ASCII letter, so altering either one makes the read below
  // fail.
  makeDirs(dir_.sub("zo\xc3\xab"));
  std::string destination = dir_.sub("zo\xc3\xab/Caf\xc3\xa9.bin");
  CommandChild driver({QV_MAC_DRIVER}, latin1SessionEnvironment(session_));
  EXPECT_EQ(driver.send("download " + server.url("/files/data.bin") + " " + destination), "@download 1\n");
  driver.send("exit 0");
  driver.finish();
  EXPECT_EQ(readFile(destination), "downloaded body");
  EXPECT_EQ(countOf(latin1NslogMessages(driver.err()), "Set destination file to " + destination), 1) << driver.err();
}

}  // namespace
