// Installs that are interrupted: killed with SIGKILL at several moments of a
// first run (the next run must still end in a complete install that
// launches), and made on a file system that fills up (exit status 1, and no
// -complete folder that lacks files).

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kGu[] = "Quolvane-Quolvane-00000000003-complete";
const char kJre[] = "Quolvane-Linux64JRE-00000000002-complete";
const char kApp[] = "Quolvane-TestApp-00000000005-complete";

long sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

/// What an app folder of each component must hold: relative path -> size
/// (-1: any non-empty size).
std::map<std::string, long> expectedFiles(const std::string& folder) {
  std::map<std::string, long> files;
  if (folder == kGu) {
    files = {{"gu.jar", sizeOf(testGuJar())}, {"Quolvane-Quolvane-version.txt", 11}, {"nativesplash.png", -1},
             {QV_LZMA_TOOL_NAME, sizeOf(kLzmaAlonePath)}, {"QuolvaneLaunch", -1}};
  } else if (folder == kJre) {
    for (const std::string& f : filesBelow(QV_TEST_JRE)) files[f] = sizeOf(std::string(QV_TEST_JRE) + "/" + f);
    files["lib/server/classes.jsa"] = -1;
    files["bin/unpack200"] = -1;
  } else if (folder == kApp) {
    files = {{"app.txt", 13}, {"lib/app.jar", 16}, {"Quolvane-TestApp-version.txt", 11}};
  }
  return files;
}

/// The -complete folders of the master folder that lack a file or hold one
/// of the wrong size, with what is wrong.
std::vector<std::string> incompleteFolders(const std::string& master) {
  std::vector<std::string> problems;
  for (const std::string& folder : entriesStartingWith(master, "Quolvane-")) {
    std::map<std::string, long> expected = expectedFiles(folder);
    if (expected.empty()) problems.push_back(folder + ": unexpected folder");
    for (const auto& [file, size] : expected) {
      long actual = sizeOf(master + "/" + folder + "/" + file);
      if (actual < 0 || (size < 0 ? actual == 0 : actual != size)) {
        problems.push_back(folder + "/" + file + ": size " + std::to_string(actual));
      }
    }
  }
  return problems;
}

bool anyEntry(const std::string& folder, const std::string& prefix, const std::string& below = "") {
  for (const std::string& name : entriesStartingWith(folder, prefix)) {
    if (below.empty() || pathExists(folder + "/" + name + "/" + below)) return true;
  }
  return false;
}

struct KillMoment {
  const char* name;
  /// True once the run has come far enough (master folder inside).
  std::function<bool(const std::string&)> reached;
};

const KillMoment kMoments[] = {
    {"GuTempFolderMade", [](const std::string& m) { return anyEntry(m, "QuolvaneTemp-"); }},
    {"GuUnpacking", [](const std::string& m) { return anyEntry(m, "QuolvaneTemp-", "nativesplash.png"); }},
    {"GuInPlace", [](const std::string& m) { return anyEntry(m, kGu); }},
    {"RuntimeUnpacking", [](const std::string& m) { return anyEntry(m, "QuolvaneTemp-", "lib/server"); }},
    {"ClassDataDump", [](const std::string& m) { return anyEntry(m, "QuolvaneTemp-", "lib/server/classes.jsa"); }},
    {"RuntimeInPlace", [](const std::string& m) { return anyEntry(m, kJre); }},
    {"AppInPlace", [](const std::string& m) { return anyEntry(m, kApp); }},
};

void PrintTo(const KillMoment& k, std::ostream* os) { *os << k.name; }

/// Starts the package in the namespace and kills its whole process group with
/// SIGKILL once `reached` holds (or after 30 s). 0 when the kill hit a live
/// run, 3 when the run ended first.
int runAndKill(const std::string& package, const std::string& master, const std::function<bool(const std::string&)>& reached) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    unsetenv("DISPLAY");
    execl(package.c_str(), package.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(pid, pid);
  auto deadline = Clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return 3;
    if (reached(master)) break;
    usleep(500);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return 0;
}

class KillTest : public ::testing::TestWithParam<KillMoment> {};

TEST_P(KillTest, NextRunCompletesTheInstallAndLaunches) {
  PackageSandbox box;
  PackageBuilder builder;
  std::string package = builder.build(box.work(""), box.work("installer"));
  std::string master = box.masterInside();
  const KillMoment& moment = GetParam();
  int killed = box.sandbox().run([&] { return runAndKill(package, master, moment.reached); });
  // The App folder stands only milliseconds before the run ends; on a loaded
  // machine the run may end before the poll sees it.
  if (killed == 3 && std::string(moment.name) == "AppInPlace") {
    GTEST_SKIP() << "the run ended before the kill could land after " << moment.name;
  }
  EXPECT_EQ(killed, 0) << "the run ended before " << moment.name;

  ProcessResult r = box.run(package, {"after-kill"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = box.record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(gu.argv.back(), "after-kill");
  EXPECT_EQ(entriesStartingWith(box.master(), "Quolvane-"), (std::vector<std::string>{kJre, kGu, kApp}));
  EXPECT_EQ(incompleteFolders(box.master()), std::vector<std::string>{});
  EXPECT_EQ(readFile(box.master() + "/" + kJre + "/bin/TestApp"), readFile(box.master() + "/" + kJre + "/bin/java"));
}

INSTANTIATE_TEST_SUITE_P(Moments, KillTest, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return std::string(info.param.name); });

class FullDiskTest : public ::testing::TestWithParam<int> {};

TEST_P(FullDiskTest, FailsWithOneAndLeavesNoIncompleteFolder) {
  PackageSandbox box;
  PackageBuilder builder;
  std::string package = builder.build(box.work(""), box.work("installer"));
  const std::string home = box.sandbox().homePath();
  const std::string copy = box.work("after");
  const std::string size = "size=" + std::to_string(GetParam()) + "m";
  // The home folder is a small tmpfs inside the namespace only; what the run
  // left is copied out before the namespace goes away.
  int status = box.sandbox().run([&] {
    if (mount("tmpfs", home.c_str(), "tmpfs", 0, size.c_str()) != 0) return 120;
    RunOptions options;
    options.env = box.environment("", {});
    ProcessResult r = runProcess({package}, options);
    writeFile(copy + ".out", r.out + r.err);
    std::string cp = "cp -a '" + home + "/.Quolvane' '" + copy + "'";
    return std::system(cp.c_str()) == 0 ? r.exitCode : 121;
  });
  EXPECT_EQ(status, 1) << readFile(copy + ".out");
  EXPECT_EQ(incompleteFolders(copy + "/Quolvane-TestApp"), std::vector<std::string>{});
  EXPECT_FALSE(box.record(0).present);
}

INSTANTIATE_TEST_SUITE_P(TmpfsMegabytes, FullDiskTest, ::testing::Values(1, 20, 60, 80));

}  // namespace
