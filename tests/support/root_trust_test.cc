// The path walk that decides whether a run as root may start a program. The
// trees are made by the test (which runs as root) with the owners and modes
// of each case; uid 4242 stands for another local user.

#include "support/root_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/process.h"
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
  void file(const std::string& relative, const std::string& content, mode_t mode = 0755, uid_t owner = 0) const {
    std::string path = at(relative);
    writeFile(path, content, 0700);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
  void program(const std::string& relative, mode_t mode = 0755, uid_t owner = 0) const {
    file(relative, "#!/bin/sh\n", mode, owner);
  }
  /// A script run by the interpreter at the tree's path `interpreter`.
  void script(const std::string& relative, const std::string& interpreter, uid_t owner = 0) const {
    file(relative, "#! " + at(interpreter) + " -e\nexit 0\n", 0755, owner);
  }
  void link(const std::string& target, const std::string& relative, uid_t owner = 0) const {
    std::string path = at(relative);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
  }
  /// d/l1 -> l2 -> ... -> l<count> -> prog: count links from d/l1 to d/prog.
  void chainOfLinks(int count) const {
    folder("d", 0755);
    program("d/prog");
    for (int i = 1; i <= count; ++i) {
      link(i == count ? "prog" : "l" + std::to_string(i + 1), "d/l" + std::to_string(i));
    }
  }
  /// d/s<count> run by d/s<count - 1> ... run by d/s1 run by /bin/sh: count
  /// scripts in a row from d/s<count>.
  void chainOfScripts(int count) const {
    folder("d", 0755);
    program("d/s1");
    for (int i = 2; i <= count; ++i) script("d/s" + std::to_string(i), "d/s" + std::to_string(i - 1));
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
    // Whoever creates the name first in a folder like /tmp owns what root
    // would start.
    {"MissingProgramInAStickyFolderOthersMayWrite", [](const Tree& t) { t.folder("s", 01777); }, "s/prog", "s/prog",
     "is missing where anyone may create it"},
    {"MissingFolderInAStickyFolderOthersMayWrite", [](const Tree& t) { t.folder("s", 01777); }, "s/x/bin/java",
     "s/x", "is missing where anyone may create it"},
    {"MissingProgramInAStickyFolderOnlyRootMayWrite", [](const Tree& t) { t.folder("s", 01755); }, "s/prog", "",
     ""},
    {"LinkToNothingInAStickyFolder",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.folder("s", 01777);
       t.link("../s/gone", "d/prog");
     },
     "d/prog", "s/gone", "is missing where anyone may create it"},
    // As the kernel's bound: 40 links are followed, the 41st is not.
    {"FortyLinks", [](const Tree& t) { t.chainOfLinks(40); }, "d/l1", "", ""},
    {"FortyOneLinks", [](const Tree& t) { t.chainOfLinks(41); }, "d/l1", "d/l1", "passes too many links"},
    // The kernel runs a script's interpreter with root's rights as well.
    {"ScriptWithASoundInterpreter",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.program("d/interp");
       t.script("d/prog", "d/interp");
     },
     "d/prog", "", ""},
    {"ScriptWithAnInterpreterOfAnotherUser",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.program("d/interp", 0755, kOtherUser);
       t.script("d/prog", "d/interp");
     },
     "d/prog", "d/interp", "is not owned by root"},
    {"ScriptWithAnInterpreterInAFolderWritableByOthers",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.folder("w", 0777);
       t.program("w/interp");
       t.script("d/prog", "w/interp");
     },
     "d/prog", "w", "is writable by group or others"},
    {"ScriptWithAMissingInterpreterInAStickyFolder",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.folder("s", 01777);
       t.script("d/prog", "s/interp");
     },
     "d/prog", "s/interp", "is missing where anyone may create it"},
    {"ScriptRunByAScriptOfAnotherUser",
     [](const Tree& t) {
       t.folder("d", 0755);
       t.program("d/inner", 0755, kOtherUser);
       t.script("d/outer", "d/inner");
       t.script("d/prog", "d/outer");
     },
     "d/prog", "d/inner", "is not owned by root"},
    // As the kernel's bound: five scripts in a row run, a sixth does not.
    {"FiveScriptsInARow", [](const Tree& t) { t.chainOfScripts(5); }, "d/s5", "", ""},
    {"SixScriptsInARow", [](const Tree& t) { t.chainOfScripts(6); }, "d/s6", "d/s1",
     "passes too many interpreters"},
    {"ScriptThatIsItsOwnInterpreter", [](const Tree& t) { t.folder("d", 0755); t.script("d/prog", "d/prog"); },
     "d/prog", "d/prog", "passes too many interpreters"},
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

// A java of a Java home: the JVM it starts loads the libraries of that home.
void javaHome(const Tree& t, const std::string& home) {
  t.folder(home, 0755);
  t.folder(home + "/bin", 0755);
  t.program(home + "/bin/java");
  t.program(home + "/bin/keytool");
  t.folder(home + "/lib", 0755);
  t.folder(home + "/lib/server", 0755);
  t.file(home + "/lib/server/libjvm.so", "ELF", 0644);
  t.file(home + "/lib/modules", "modules", 0644);
}

const TrustCase kJavaCases[] = {
    {"SoundHome", [](const Tree& t) { javaHome(t, "j"); }, "j/bin/java", "", ""},
    {"LibraryWritableByOthers",
     [](const Tree& t) {
       javaHome(t, "j");
       ASSERT_EQ(chmod(t.at("j/lib/server/libjvm.so").c_str(), 0666), 0);
     },
     "j/bin/java", "j/lib/server/libjvm.so", "is writable by group or others"},
    {"LibFolderOfAnotherUser",
     [](const Tree& t) {
       javaHome(t, "j");
       ASSERT_EQ(chown(t.at("j/lib/server").c_str(), kOtherUser, kOtherUser), 0);
     },
     "j/bin/java", "j/lib/server", "is not owned by root"},
    {"AnotherProgramOfAnotherUser",
     [](const Tree& t) {
       javaHome(t, "j");
       ASSERT_EQ(chown(t.at("j/bin/keytool").c_str(), kOtherUser, kOtherUser), 0);
     },
     "j/bin/java", "j/bin/keytool", "is not owned by root"},
    {"LinkToALibraryOfAnotherUser",
     [](const Tree& t) {
       javaHome(t, "j");
       t.folder("other", 0755);
       t.file("other/libextra.so", "ELF", 0644, kOtherUser);
       t.link("../../other/libextra.so", "j/lib/libextra.so");
     },
     "j/bin/java", "other/libextra.so", "is not owned by root"},
    {"LinkToAFolderWritableByOthers",
     [](const Tree& t) {
       javaHome(t, "j");
       t.folder("w", 0777);
       t.link(t.at("w"), "j/lib/security");
     },
     "j/bin/java", "w", "is writable by group or others"},
    // As distributions install it: links to packages that are not
    // installed, a loop, links back up into the home.
    {"LinksToNothingLoopsAndLinksBackAreSound",
     [](const Tree& t) {
       javaHome(t, "j");
       t.link("../../gone/src.zip", "j/lib/src.zip");
       t.link("loop", "j/lib/loop");
       t.link("..", "j/lib/up");
       t.link("../bin", "j/lib/tools");
     },
     "j/bin/java", "", ""},
    {"NoLibFolder",
     [](const Tree& t) {
       t.folder("j", 0755);
       t.folder("j/bin", 0755);
       t.program("j/bin/java");
     },
     "j/bin/java", "", ""},
    // The home is the one of the program's real place, where the JVM finds
    // its libraries.
    {"JavaLinkedFromAnotherHome",
     [](const Tree& t) {
       javaHome(t, "real");
       ASSERT_EQ(chmod(t.at("real/lib/modules").c_str(), 0664), 0);
       javaHome(t, "j");
       ASSERT_EQ(unlink(t.at("j/bin/java").c_str()), 0);
       t.link("../../real/bin/java", "j/bin/java");
     },
     "j/bin/java", "real/lib/modules", "is writable by group or others"},
    {"TheProgramItselfFirst",
     [](const Tree& t) {
       javaHome(t, "j");
       ASSERT_EQ(chmod(t.at("j/bin/java").c_str(), 0757), 0);
       ASSERT_EQ(chmod(t.at("j/lib/modules").c_str(), 0666), 0);
     },
     "j/bin/java", "j/bin/java", "is writable by group or others"},
};

class RootTrustJavaTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(RootTrustJavaTest, NamesTheFirstEntryOfTheHomeAnotherUserCouldChange) {
  const TrustCase& c = GetParam();
  Tree tree;
  c.make(tree);
  std::string expected = c.reason.empty() ? "" : tree.at(c.culprit) + " " + c.reason;
  EXPECT_EQ(whyUntrustedJavaForRoot(tree.at(c.program)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RootTrustJavaTest, ::testing::ValuesIn(kJavaCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

TEST(RootTrustPathTest, ARelativePathIsTakenFromTheWorkingFolder) {
  Tree tree;
  tree.folder("d", 0755);
  tree.program("d/prog", 0757);
  std::string why;
  {
    WorkingFolder inside(tree.at("d"));
    ASSERT_TRUE(inside.entered());
    why = whyUntrustedForRoot("prog");
  }
  EXPECT_EQ(why, tree.at("d/prog") + " is writable by group or others");
}

// The bounds of the table's cases are the kernel's own: what the check
// accepts starts, what it refuses for a bound does not.
TEST(RootTrustPathTest, TheKernelFollowsFortyLinksAndNoMore) {
  for (int count : {40, 41}) {
    Tree tree;
    tree.chainOfLinks(count);
    struct stat info {};
    int result = stat(tree.at("d/l1").c_str(), &info);
    EXPECT_EQ(result == 0 ? 0 : errno, count == 40 ? 0 : ELOOP) << count;
  }
}

TEST(RootTrustPathTest, TheKernelRunsFiveScriptsInARowAndNoMore) {
  for (int count : {5, 6}) {
    Tree tree;
    tree.chainOfScripts(count);
    ProcessResult run = runProcess({tree.at("d/s" + std::to_string(count))});
    EXPECT_EQ(run.exitCode == 0, count == 5) << count << run.err;
  }
}

// A link in /proc names its file by a text that need not lead to it: the
// link of a deleted file reads "<path> (deleted)", and nothing is at that
// path (nor need it be the file when something is).
TEST(RootTrustPathTest, NothingInAProcessFileSystemIsSound) {
  Tree tree;
  tree.folder("d", 0755);
  tree.program("d/prog");
  int fd = open(tree.at("d/prog").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(tree.at("d/prog").c_str()), 0);
  const std::string byNumber = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  const std::string bySelf = "/proc/self/fd/" + std::to_string(fd);
  tree.link(bySelf, "d/link");
  for (const std::string& path : {byNumber, bySelf, tree.at("d/link"), std::string("/proc/self/exe")}) {
    EXPECT_EQ(whyUntrustedForRoot(path), "/proc is in a process file system") << path;
  }
  close(fd);
}

// The working folder holds a sound program where the link's relative
// target would lead from there; the kernel reads it from the link's folder.
TEST(RootTrustPathTest, ARelativeLinkIsReadFromItsOwnFolder) {
  Tree tree;
  tree.folder("d", 0755);
  tree.folder("w", 0777);
  tree.program("w/prog");
  tree.link("../w/prog", "d/prog");
  tree.folder("cwd", 0755);
  tree.folder("cwd/here", 0755);
  tree.folder("cwd/w", 0755);
  tree.program("cwd/w/prog");
  std::string why;
  {
    WorkingFolder inside(tree.at("cwd/here"));
    ASSERT_TRUE(inside.entered());
    why = whyUntrustedForRoot(tree.at("d/prog"));
  }
  EXPECT_EQ(why, tree.at("w") + " is writable by group or others");
}

TEST(RootTrustPathTest, SystemProgramsAreSound) {
  // The programs the runner's own tests rely on as root.
  EXPECT_EQ(whyUntrustedForRoot("/bin/sh"), "");
  EXPECT_EQ(whyUntrustedForRoot("/usr/bin/env"), "");
}

}  // namespace
