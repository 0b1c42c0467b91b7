// The install decision, the prepare-only test and the absolute program path.
#include "runner/extractor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "runner/run_context.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Feeds rows of facts to decideInstall and compares the answer, its reason and whether the
// installed app's version was asked for. A second table goes through isPrepareOnlyRun as a C
// argument vector, built afresh for each row. The path checks depend on the working folder of the
// whole process, so that test moves it and puts it back before it ends.
TEST(DecideInstall, Table) {
  struct Case {
    bool guAndJre;
    bool hasGu;
    long tailGu;
    long installedGu;
    bool appEmbedded;
    // Empty means no app is installed, which leads to NoAppInstalled once the GU versions do not
    // settle the matter and the tail embeds an app.
    std::optional<long> installedApp;
    long tailApp;
    bool extract;
    InstallReason reason;
    // Whether the callback must run. It may run only if GU and JRE are installed, the tail has a
    // GU that is not newer, and an app is embedded: with GU 3 against 2 the GU alone decides and
    // the app is not asked for.
    bool looksUpApp;
  };
  const Case cases[] = {
      {false, true, 2, 0, true, std::nullopt, 1, true, InstallReason::NoGuOrJreInstalled, false},
      {false, false, 0, 0, false, std::nullopt, 0, true, InstallReason::NoGuOrJreInstalled, false},
      {true, true, 3, 2, true, 1L, 1, true, InstallReason::OurGuNewer, false},
      {true, true, 2, 2, false, std::nullopt, 0, false, InstallReason::InstalledGuCurrent, false},
      {true, true, 2, 5, false, std::nullopt, 0, false, InstallReason::InstalledGuCurrent, false},
      {true, true, 2, 2, true, std::nullopt, 1, true, InstallReason::NoAppInstalled, true},
      {true, true, 2, 2, true, 1L, 2, true, InstallReason::OurAppNewer, true},
      {true, true, 2, 2, true, 2L, 2, false, InstallReason::InstalledAppCurrent, true},
      {true, true, 2, 2, true, 3L, 2, false, InstallReason::InstalledAppCurrent, true},
      {true, false, 0, 2, true, std::nullopt, 9, false, InstallReason::InstalledGuCurrent, false},
      // Numbers, not texts: 10 > 9.
      {true, true, 10, 9, false, std::nullopt, 0, true, InstallReason::OurGuNewer, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    bool lookedUp = false;
    InstallFacts facts;
    facts.guAndJreInstalled = c.guAndJre;
    facts.hasGu = c.hasGu;
    facts.tailGu = c.tailGu;
    facts.installedGu = c.installedGu;
    facts.appEmbedded = c.appEmbedded;
    facts.tailApp = c.tailApp;
    // The version comes through a callback, so a needless lookup shows up as lookedUp being true
    // even when the decision itself is right.
    facts.installedApp = [&] {
      lookedUp = true;
      return c.installedApp;
    };
    InstallDecision decision = decideInstall(facts);
    EXPECT_EQ(decision.extract, c.extract);
    EXPECT_EQ(decision.reason, c.reason);
    EXPECT_EQ(lookedUp, c.looksUpApp);
  }
}

TEST(PrepareOnlyRun, LastArgumentOnly) {
  struct Case {
    std::vector<std::string> argv;
    bool prepareOnly;
  };
  const Case cases[] = {
      {{"runner"}, false},
      {{"runner", "a", "b", "QVPREPARE_FOR_LAUNCH_ONLY"}, true},
      {{"runner", "QVPREPARE_FOR_LAUNCH_ONLY", "x"}, false},
      {{"runner", "QVPREPARE_FOR_LAUNCH_ONLY "}, false},
      {{"QVPREPARE_FOR_LAUNCH_ONLY"}, true},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer, so the last argument is the one before it.
    EXPECT_EQ(isPrepareOnlyRun(static_cast<int>(c.argv.size()), argv.data()), c.prepareOnly) << c.argv.back();
  }
}

TEST(AbsoluteExePath, RelativePathsGetTheWorkingFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(getAbsoluteExePath("/opt/app/runner"), "/opt/app/runner");
  EXPECT_EQ(getAbsoluteExePath("bin/../runner"), std::string(cwd) + "/bin/../runner");
  WorkingFolder root("/");
  ASSERT_TRUE(root.entered());
  EXPECT_EQ(getAbsoluteExePath("runner"), "/runner");
}

}  // namespace
