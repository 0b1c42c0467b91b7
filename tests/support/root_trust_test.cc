// The path walk that decides whether a run as root may start a program. The
// trees are made by the test (which runs as root) with the owners and modes
// of each case; uid 4242 stands for another local user.

#include "support/root_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/temp_dir.h"

namespace {

constexpr uid_t kOtherUser = 4242;

struct Tree {
  TempDir dir{"qvtrust"};

  std::string at(const std::string& relative) const { return dir.sub(relative); }
  void folder(const std::string& relative, mode_t mode, uid_t owner = 0) const {
    std::string path = at(relative);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
  void program(const std::string& relative, mode_t mode = 0755, uid_t owner = 0) const {
    std::string path = at(relative);
    writeFile(path, "#!/bin/sh\n", 0700);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
  void link(const std::string& target, const std::string& relative, uid_t owner = 0) const {
    std::string path = at(relative);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  }
};

struct TrustCase {
  const char* name;
  std::function<void(const Tree&)> make;
  /// The program path handed to the check, relative to the tree.
  std::string program;
  /// The entry the check names (relative to the tree) and what it says of
  /// it; both empty when the path is sound.
  std::string culprit;
  std::string reason;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

const TrustCase kCases[] = {
    {"RootOwnedFoldersAndProgram", [](const Tree& t) { t.folder("d", 0755); t.program("d/prog"); }, "d/prog", "", ""},
    {"FolderWritableByOthers", [](const Tree& t) { t.folder("d", 0757); t.program("d/prog"); }, "d/prog", "d",
     "is writable by group or others"},
    {"FolderWritableByGroup", [](const Tree& t) { t.folder("d", 0775); t.program("d/prog"); }, "d/prog", "d",
     "is writable by group or others"},
    {"FolderOfAnotherUser", [](const Tree& t) { t.folder("d", 0755, kOtherUser); t.program("d/prog"); }, "d/prog",
     "d", "is not owned by root"},
    {"ProgramOfAnotherUser", [](const Tree& t) { t.folder("d", 0755); t.program("d/prog", 0755, kOtherUser); },
     "d/prog", "d/prog", "is not owned by root"},
    {"ProgramWritableByOthers", [](const Tree& t) { t.folder("d", 0755); t.program("d/prog", 0757); }, "d/prog",
     "d/prog", "is writable by group or others"},
    // Like /tmp: only an entry's owner can replace it.
    {"StickyFolderWithAnEntryOfRoot",
     [](const Tree& t) { t.folder("s", 01777); t.folder("s/d", 0755); t.program("s/d/prog"); }, "s/d/prog", "", ""},
    {"StickyFolderWithAnEntryOfAnotherUser",
     [](const Tree& t) { t.folder("s", 01777); t.folder("s/d", 0755, kOtherUser); t.program("s/d/prog"); },
     "s/d/prog", "s/d", "is not owned by root"},
    {"StickyFolderWithALinkOfAnotherUser",
     [](const Tree& t) {
       t.folder("s", 01777);
       t.folder("d", 0755);
       t.program("d/prog");
       t.link("../d/prog", "s/prog", kOtherUser);
     },
     "s/prog", "s/prog", "is not owned by root"},
    // A sound link to a program in a folder another user can write.
    {"LinkIntoAFolderWritableByOthers",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.folder("w", 0777);
       t.program("w/prog");
       t.link("../w/prog", "d/prog");
     },
     "d/prog", "w", "is writable by group or others"},
    // As /usr/bin/java -> /etc/alternatives/java -> the JDK's bin/java.
    {"ChainOfLinksToASoundProgram",
     [](const Tree& t) {
       t.folder("bin", 0755);
       t.folder("alt", 0755);
       t.folder("jdk", 0755);
       t.folder("jdk/bin", 0755);
       t.program("jdk/bin/java");
       t.link(t.at("alt/java"), "bin/java");
       t.link("../jdk/bin/java", "alt/java");
     },
     "bin/java", "", ""},
    {"DotDotAfterALinkLeavesTheLinksTarget",
     [](const Tree& t) {
       t.folder("real", 0755);
       t.folder("real/sub", 0755);
       t.program("real/prog");
       t.folder("d", 0755);
       t.link("../real/sub", "d/sub");
     },
     "d/sub/../prog", "", ""},
    {"CycleOfLinks", [](const Tree& t) { t.folder("d", 0755); t.link("b", "d/a"); t.link("a", "d/b"); }, "d/a",
     "d/a", "passes too many links"},
    // Nobody but root can create it there; starting it just fails.
    {"MissingProgramInASoundFolder", [](const Tree& t) { t.folder("d", 0755); }, "d/prog", "", ""},
    {"MissingProgramInAFolderWritableByOthers", [](const Tree& t) { t.folder("d", 0777); }, "d/prog", "d",
     "is writable by group or others"},
    {"LinkToNothing", [](const Tree& t) { t.folder("d", 0755); t.link("gone", "d/prog"); }, "d/prog", "", ""},
    {"AFolderIsNoProgram", [](const Tree& t) { t.folder("d", 0755); }, "d", "d", "is not a program file"},
    {"AFileIsNoFolder", [](const Tree& t) { t.folder("d", 0755); t.program("d/prog"); }, "d/prog/x", "d/prog",
     "is not a folder"},
};

class RootTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(RootTrustTest, NamesTheFirstEntryAnotherUserCouldChange) {
  const TrustCase& c = GetParam();
  Tree tree;
  // The walk starts at "/": the temp folder itself must be sound.
  ASSERT_EQ(whyUntrustedForRoot(tree.dir.path() + "/missing"), "");
  c.make(tree);
  std::string expected = c.reason.empty() ? "" : tree.at(c.culprit) + " " + c.reason;
  EXPECT_EQ(whyUntrustedForRoot(tree.at(c.program)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootTrustTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

TEST(RootTrustPathTest, ARelativePathIsTakenFromTheWorkingFolder) {
  Tree tree;
  tree.folder("d", 0755);
  tree.program("d/prog", 0757);
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(tree.at("d").c_str()), 0);
  std::string why = whyUntrustedForRoot("prog");
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_EQ(why, tree.at("d/prog") + " is writable by group or others");
}

TEST(RootTrustPathTest, SystemProgramsAreSound) {
  // The programs the runner's own tests rely on as root.
  EXPECT_EQ(whyUntrustedForRoot("/bin/sh"), "");
  EXPECT_EQ(whyUntrustedForRoot("/usr/bin/env"), "");
}

}  // namespace
