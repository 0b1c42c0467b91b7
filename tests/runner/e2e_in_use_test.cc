// An update that brings versions that are installed already, while a JVM
// runs from the installed runtime: the installed folders are kept as they
// are (not a file rewritten), the JVM lives on, and no temp folder is left.

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const std::string kJre = "Quolvane-Linux64JRE-00000000002-complete";
const std::string kGu = "Quolvane-Quolvane-00000000003-complete";
const std::string kApp = "Quolvane-TestApp-00000000005-complete";

// fileIdentities, and the folder's own inode.
FileIdentities identities(const std::string& root) {
  FileIdentities result = fileIdentities(root);
  struct stat folder {};
  lstat(root.c_str(), &folder);
  result["."] = {folder.st_ino, 0};
  return result;
}

// Those of `before` that changed or went; files added since (a launch
// properties file) do not count.
std::vector<std::string> changedSince(const FileIdentities& before, const std::string& root) {
  FileIdentities now = identities(root);
  std::vector<std::string> changed;
  for (const auto& [file, identity] : before) {
    auto found = now.find(file);
    if (found == now.end() || found->second != identity) changed.push_back(file);
  }
  return changed;
}

/// A JVM of the installed runtime (qvtest.Lingers), started in the sandbox,
/// as `user` when one is given; it runs until release() and is ended by the
/// destructor at the latest.
class RunningJvm {
 public:
  RunningJvm(PackageSandbox& box, const std::string& java, const SandboxUser* user)
      : ready_(box.work("jvm-ready")), go_(box.work("jvm-go")) {
    thread_ = std::thread([this, &box, java, user] {
      status_ = box.sandbox().run([&]() -> int {
        if (user != nullptr && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
          return 120;
        }
        std::string jar = testGuJar();
        execl(java.c_str(), java.c_str(), "-cp", jar.c_str(), "qvtest.Lingers", ready_.c_str(), go_.c_str(),
              static_cast<char*>(nullptr));
        return 121;
      });
      ended_ = true;
    });
    for (int waited = 0; !pathExists(ready_) && !ended_ && waited < 60000; waited += 20) usleep(20000);
    if (pathExists(ready_)) pid_ = std::stoi(readFile(ready_));
  }
  ~RunningJvm() {
    if (!ended_ && pid_ > 0) kill(pid_, SIGKILL);
    if (thread_.joinable()) thread_.join();
  }

  bool started() const { return pid_ > 0; }
  bool running() const { return !ended_ && kill(pid_, 0) == 0; }
  /// Lets the JVM end; its exit status.
  int release() {
    writeFile(go_, "");
    thread_.join();
    return status_;
  }

 private:
  std::string ready_;
  std::string go_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  int status_ = -1;
  int pid_ = 0;
};

struct InUseCase {
  const char* name;
  bool allUsers;
  /// The update brings a newer GU (else a newer App); the other two
  /// components come in the versions that are installed.
  bool newerGu;
};

const InUseCase kCases[] = {
    {"PerUserNewerGu", false, true},
    {"PerUserNewerApp", false, false},
    {"AllUsersNewerGu", true, true},
    {"AllUsersNewerApp", true, false},
};

void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }

class InUseTest : public ::testing::TestWithParam<InUseCase> {};

// Per user the JVM is the same user's; for all users it is a second user's,
// while root installs.
TEST_P(InUseTest, InstalledFoldersAreKeptAndTheJvmLivesOn) {
  const InUseCase& c = GetParam();
  PackageSandbox box;
  chmod(box.work("").c_str(), 0777);
  PackageBuilder builder;
  builder.tail.installType = c.allUsers ? "perm_all" : "perm_user";
  ProcessResult first = box.run(builder.build(box.work(""), box.work("first-installer")));
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  ASSERT_TRUE(box.record().present) << first.out;

  const std::string master = box.master(!c.allUsers);
  const std::string kept = c.newerGu ? kApp : kGu;
  const auto jreBefore = identities(master + "/" + kJre);
  const auto keptBefore = identities(master + "/" + kept);
  ASSERT_GT(jreBefore.size(), 10u);

  SandboxUser user;
  if (c.allUsers) user = box.sandbox().addUser("qvjvmuser", 41250);
  RunningJvm jvm(box, box.masterInside(!c.allUsers) + "/" + kJre + "/bin/java", c.allUsers ? &user : nullptr);
  ASSERT_TRUE(jvm.started());

  (c.newerGu ? builder.tail.guVersion : builder.tail.appVersion) = c.newerGu ? "00000000004" : "00000000006";
  ProcessResult update = box.run(builder.build(box.work(""), box.work("update-installer")));
  EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_TRUE(box.record().present) << update.out;

  EXPECT_TRUE(jvm.running());
  EXPECT_EQ(jvm.release(), 0);
  EXPECT_EQ(changedSince(jreBefore, master + "/" + kJre), std::vector<std::string>{});
  EXPECT_EQ(changedSince(keptBefore, master + "/" + kept), std::vector<std::string>{});
  EXPECT_EQ(countOf(update.out, "' exists already, keeping it and removing '"), 2) << update.out;
  EXPECT_EQ(countOf(update.out, "[Rename] Can do no better than a copy"), 0) << update.out;
  EXPECT_TRUE(isDirectory(master + "/" + (c.newerGu ? "Quolvane-Quolvane-00000000004-complete"
                                                    : "Quolvane-TestApp-00000000006-complete")));
  EXPECT_EQ(entriesStartingWith(master, "QuolvaneTemp-"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, InUseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
