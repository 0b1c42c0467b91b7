// The macOS entry: AppKit's loop on the main thread, the run on its own
// thread ending the process with its status, and URL events sent by another
// process, read by the run thread.
#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/command_child.h"
#include "tests/macos/url_texts.h"

namespace {

class MacEntry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(session_.problem(), ""); }

  // The driver, once its application can be reached by other processes.
  std::unique_ptr<CommandChild> started(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv = {QV_MAC_DRIVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto child = std::make_unique<CommandChild>(argv, sessionEnvironment(session_));
    EXPECT_TRUE(session_.waitForName("mac_driver")) << child->err();
    return child;
  }

  void sendUrls(const std::vector<std::string>& urls) {
    std::vector<std::string> argv = {QV_SEND_URL, "mac_driver"};
    argv.insert(argv.end(), urls.begin(), urls.end());
    ProcessResult sent = runInSession(session_, argv);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
  }

  GnustepSession session_;
};

TEST_F(MacEntry, WithoutAnyEventTheRunThreadReadsNoUrl) {
  auto child = started();
  EXPECT_EQ(child->send("url"), "@url NULL\n");
  EXPECT_EQ(child->send("exit 0"), "");
  EXPECT_EQ(child->finish(), 0);
  std::vector<std::string> logged = nslogMessages(child->err());
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Latest request is NULL"), 1) << child->err();
}

TEST_F(MacEntry, TheLatestOfTwoEventsIsTheOneRead) {
  auto child = started();
  // Each message is answered once the main thread has handled it.
  sendUrls({"qv://open/first", "qv://open/second?page=2"});
  EXPECT_EQ(child->send("url"), "@url qv://open/second?page=2\n");
  sendUrls({"qv://open/third"});
  EXPECT_EQ(child->send("url"), "@url qv://open/third\n");
  child->send("exit 0");
  child->finish();
  std::vector<std::string> logged = nslogMessages(child->err());
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Request received to open URL qv://open/first"), 1) << child->err();
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Converted URL to 'qv://open/second?page=2'"), 1) << child->err();
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Latest request is 'qv://open/second?page=2'"), 1) << child->err();
}

// Texts that NSURL would refuse or change: each arrives as its bytes.
TEST_F(MacEntry, EveryUrlTextArrivesByteForByte) {
  auto child = started();
  for (const std::string& url : urlTexts()) {
    SCOPED_TRACE(url);
    sendUrls({url});
    EXPECT_EQ(child->send("url"), "@url " + url + "\n");
  }
  child->send("exit 0");
  child->finish();
  std::vector<std::string> logged = nslogMessages(child->err());
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Converted URL to '" + urlTexts().back() + "'"), 1) << child->err();
}

TEST_F(MacEntry, AnEventWithoutAUrlTextIsLoggedAndChangesNothing) {
  auto child = started();
  sendUrls({"qv://kept"});
  std::vector<std::string> argv = {QV_SEND_URL, "mac_driver", "--not-a-url"};
  ProcessResult sent = runInSession(session_, argv);
  EXPECT_EQ(sent.exitCode, 1) << sent.err;
  EXPECT_EQ(child->send("url"), "@url qv://kept\n");
  child->send("exit 0");
  child->finish();
  std::vector<std::string> logged = nslogMessages(child->err());
  EXPECT_EQ(countOf(logged, "[Quolvane] [URL] Request received without a URL text; ignored"), 1) << child->err();
}

TEST_F(MacEntry, ArgumentsAreLoggedAndNotOpenedAsDocuments) {
  // GNUstep would open a plain argument as a document behind a modal alert
  // that blocks the main thread for good.
  auto child = started({"plain-argument", "-flag"});
  sendUrls({"qv://after/arguments"});
  EXPECT_EQ(child->send("url"), "@url qv://after/arguments\n");
  child->send("exit 0");
  child->finish();
  std::vector<std::string> logged = nslogMessages(child->err());
  ASSERT_GE(logged.size(), 5u) << child->err();
  EXPECT_EQ(logged[0], "------------OSX Wrapper Start-------------");
  EXPECT_EQ(logged[1], std::string("main(0)=") + QV_MAC_DRIVER);
  EXPECT_EQ(logged[2], "main(1)=plain-argument");
  EXPECT_EQ(logged[3], "main(2)=-flag");
  EXPECT_EQ(logged[4], "Starting up runner");
  EXPECT_EQ(countOf(logged, "Created application"), 1);
  EXPECT_EQ(countOf(logged, "[Wrapper] Registering shared apple event manager handler"), 1);
  EXPECT_EQ(countOf(logged, "Registered OS X Event Listener"), 1);
}

TEST_F(MacEntry, TheRunThreadsExitStatusEndsTheProcess) {
  auto child = started();
  child->send("exit 7");
  EXPECT_EQ(child->finish(), 7);
}

TEST_F(MacEntry, TheRunnerWithoutATailEndsWithOne) {
  ProcessResult r = runInSession(session_, {QV_MACRUNNER});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("Extracting wrapper tail...\n", 0), 0u) << r.out;
  // The run thread's log lines reach the system log too.
  EXPECT_NE(r.err.find("] [Extractor] The executable name is " + std::string(QV_MACRUNNER)), std::string::npos)
      << r.err;
}

}  // namespace
