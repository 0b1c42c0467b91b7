// A GnustepSession ends every process its programs started, however they
// detached from the test.

#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/process.h"

namespace {

TEST(GnustepSessionTest, NoProcessOfTheSessionOutlivesIt) {
  static const struct {
    const char* what;
    const char* script;
  } cases[] = {
      {"a session of its own", "setsid sleep 600 < /dev/null > /dev/null 2>&1 &"},
      {"reparented to init", "( sleep 600 < /dev/null > /dev/null 2>&1 & ) &"},
  };
  for (const auto& c : cases) {
    std::string entry;
    {
      GnustepSession session(false);
      ASSERT_EQ(session.problem(), "");
      entry = session.tmpEntry();
      ProcessResult started = runInSession(session, {"/bin/sh", "-c", c.script});
      ASSERT_EQ(started.exitCode, 0) << c.what << ": " << started.err;
      // The session's gdnc and what the script left behind.
      EXPECT_GE(processesWithEnvironment(entry).size(), 2u) << c.what;
    }
    EXPECT_EQ(processesWithEnvironment(entry), std::vector<int>()) << c.what;
  }
}

}  // namespace
