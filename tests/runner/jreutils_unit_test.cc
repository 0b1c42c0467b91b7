// Clocks, sleeps, command output, the java version probe and the paths of
// link targets.
#include "runner/jreutils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tests/fixtures/capture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Checks the helpers by their visible results: clocks against std::chrono, shell commands against
// the text they print, and link paths against the file the kernel reaches. The version tests build
// on each other: majorVersionFromText gets plain text, getJavaVersion runs a script that prints
// such text, and jreMatchesVersionRequirement compares the probed version with a required one. Log
// lines are caught with capturedStdout where they are part of what is checked. The link test
// changes the working folder of the process, so a relative target read from the wrong place meets
// a decoy.
TEST(Millisleep, WaitsAtLeastTheTimeAsked) {
  // 1050 ms goes past a whole second: a wait that used only the part below one second would end
  // after 50 ms and fail here.
  for (long long ms : {0LL, 120LL, 1050LL}) {
    auto start = std::chrono::steady_clock::now();
    millisleep(ms);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), ms);
  }
}

TEST(Clocks, MillisecondsAgreeWithTheSystemClock) {
  // Read before the call under test, so it is a lower bound. The 5000 ms allowed above it leave
  // room for a slow machine.
  long before = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  long now = getCurrentTimeMillis();
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 5000);
  int millis = getJustMillis();
  EXPECT_GE(millis, 0);
  EXPECT_LE(millis, 999);
}

TEST(RunCommandGetOutput, TrimsTrailingBlanksAndLineEnds) {
  struct Case {
    const char* command;
    std::string output;
  };
  // Spaces, carriage returns and line feeds are cut from the end in any mixture, so "a \r\n \n"
  // becomes "a". Tabs, leading blanks and inner line ends stay, and a command that exits with 3
  // still yields its output.
  const Case cases[] = {
      {"printf '/usr/bin/java\\n'", "/usr/bin/java"},
      {"printf '\\n\\n\\n'", ""},
      {"printf 'a \\r\\n \\n'", "a"},
      {"printf 'tab\\t'", "tab\t"},
      {"printf ' lead'", " lead"},
      {"true", ""},
      {"printf 'x'; exit 3", "x"},
      {"printf 'multi\\nline\\n'", "multi\nline"},
  };
  for (const Case& c : cases) EXPECT_EQ(runCommandGetOutput(c.command), c.output) << c.command;
}

TEST(RunCommandGetOutput, KeepsAtMostItsLimit) {
  EXPECT_EQ(runCommandGetOutput("head -c 9999 /dev/zero | tr '\\0' a")->size(), 9999u);
  // 30000 bytes are more than the limit: the result is the first kCommandOutputLimit of them and
  // the rest is dropped, not reported as a failure.
  std::optional<std::string> longer = runCommandGetOutput("head -c 30000 /dev/zero | tr '\\0' b");
  EXPECT_EQ(*longer, std::string(kCommandOutputLimit, 'b'));
}

TEST(MajorVersion, FromVersionText) {
  struct Case {
    const char* text;
    const char* major;
  };
  // The number is taken from the quoted text, and a leading "1." is skipped: "1.8.0_202" gives 8,
  // while "11.0.2" gives 11. Text without quotes, or with no number at the start of them, gives
  // "0".
  const Case cases[] = {
      {"java version \"1.8.0_202\"", "8"},
      {"openjdk version \"11.0.2\" 2019-01-15", "11"},
      {"openjdk version \"17\" 2021-09-14\nOpenJDK Runtime Environment (build 17+35.1)", "17"},
      {"openjdk version \"1.8.0_392\"", "8"},
      {"no quotes 1.8.0", "0"},
      {"\"1.8\"", "8"},
      {"\"x.1\"", "0"},
      {"", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(majorVersionFromText(c.text), c.major) << c.text;
}

TEST(GetJavaVersion, ReadsBothOutputStreams) {
  TempDir dir;
  struct Case {
    const char* script;
    const char* version;
  };
  // The third script prints only when its first argument is -version, so it also shows what the
  // probe passes.
  const Case cases[] = {
      {"#!/bin/sh\necho 'java version \"1.8.0_202\"'\n", "8"},
      {"#!/bin/sh\necho 'java version \"1.7.0_80\"' >&2\n", "7"},
      {"#!/bin/sh\n[ \"$1\" = -version ] && echo '\"1.6.0\"'\n", "6"},
      {"#!/bin/sh\necho nothing useful\n", "0"},
  };
  for (const Case& c : cases) {
    writeFile(dir.sub("java"), c.script, 0755);
    EXPECT_EQ(getJavaVersion(dir.sub("java")), c.version) << c.script;
  }
  // A program that can't be run gives the same "0" as one whose output has no version.
  EXPECT_EQ(getJavaVersion(dir.sub("missing")), "0");
}

// Needs a Java 17 home at QV_TEST_JRE.
TEST(GetJavaVersion, RealRuntime) {
  // A modern runtime prints "17.0.x" on standard error.
  EXPECT_EQ(getJavaVersion(std::string(QV_TEST_JRE) + "/bin/java"), "17");
}

TEST(VersionRequirement, Comparison) {
  struct Case {
    std::optional<std::string> version;
    std::optional<std::string> required;
    bool meets;
  };
  // Versions are compared as numbers: as text, "10" would come before "9". A requirement that is
  // empty or no number accepts every version, even "0", while a missing value on either side is
  // refused.
  const Case cases[] = {
      {"8", "5", true},     {"5", "5", true},   {"0", "5", false},       {"8", "", true},
      {"0", "", true},      {"7", "8", false},  {"10", "9", true},       {"8", "x", true},
      {std::nullopt, "5", false}, {"8", std::nullopt, false},
  };
  std::string out = capturedStdout([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(versionMeetsRequirement(c.version, c.required), c.meets)
          << c.version.value_or("(none)") << " vs " << c.required.value_or("(none)");
    }
  });
  EXPECT_NE(out.find("[Extractor] Checking JRE version requirements: 8 vs required 5\n"), std::string::npos);
  EXPECT_NE(out.find("[Extractor] Versions for JREs could not be detected (1,0)\n"), std::string::npos);
  EXPECT_NE(out.find("[Extractor] Versions for JREs could not be detected (0,1)\n"), std::string::npos);
}

TEST(JreMatchesVersionRequirement, ProbesTheProgram) {
  TempDir dir;
  writeFile(dir.sub("java"), "#!/bin/sh\necho 'java version \"1.8.0_202\"' >&2\n", 0755);
  capturedStdout([&] {
    EXPECT_TRUE(jreMatchesVersionRequirement(dir.sub("java"), std::string("8")));
    EXPECT_FALSE(jreMatchesVersionRequirement(dir.sub("java"), std::string("9")));
  });
}

TEST(JrePrograms, PathsAndModes) {
  TempDir dir;
  makeDirs(dir.sub("jre/bin"));
  // Created without execute rights, so the 0755 found below can only come from getJavaExecutable.
  writeFile(dir.sub("jre/bin/java"), "", 0600);
  std::string unpack200;
  std::string out = capturedStdout([&] {
    EXPECT_EQ(getJavaExecutable(dir.sub("jre")), dir.sub("jre/bin/java"));
    unpack200 = getUnpack200Executable(dir.sub("jre"));
  });
  struct stat info{};
  ASSERT_EQ(stat(dir.sub("jre/bin/java").c_str(), &info), 0);
  // The mask drops the file type from st_mode and keeps the permission, setuid, setgid and sticky
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // No unpack200 yet: the three lines, the error block, and still the path.
  EXPECT_EQ(unpack200, dir.sub("jre/bin/unpack200"));
  EXPECT_NE(out.find("[Locating UP200] " + dir.sub("jre") + "\n[Locating UP200] " + dir.sub("jre/bin") + "\n"),
            std::string::npos);
  EXPECT_NE(out.find("Error setting unpack200 to executable!\n"), std::string::npos);
  EXPECT_NE(out.find("[Locating UP200] Result is " + unpack200 + "\n"), std::string::npos);
  EXPECT_EQ(out.find("Error setting java"), std::string::npos);
}

// A link's target as the kernel reads it, from a working folder that holds
// the same relative targets (decoys): the path given names the file the
// kernel reaches through the link, never a decoy.
TEST(LinkTargetPath, ReadsARelativeTargetFromTheLinksOwnFolder) {
  TempDir dir;
  const std::string tree = dir.sub("t");
  for (const char* file : {"t/usr/local/lib/jvm/jdk/bin/java", "t/usr/local/bin/java17", "t/deep/real/jdk/bin/java",
                           "t/opt/java", "cwd/x/lib/jvm/jdk/bin/java", "cwd/x/y/java17", "cwd/jdk/bin/java"}) {
    std::string path = dir.sub(file);
    makeDirs(path.substr(0, path.rfind('/')));
    // Each file holds its own path as its text, so reading one tells which file was reached, a
    // decoy or the real one.
    writeFile(path, file);
  }
  makeDirs(dir.sub("t/deep/real/links"));
  ASSERT_EQ(symlink(dir.sub("t/deep/real/links").c_str(), dir.sub("t/links").c_str()), 0);
  struct Case {
    const char* link;
    std::string target;
    /// Under the tree; empty: the target as it stands.
    const char* expected;
  };
  // Read from the working folder cwd/x/y, the first target would reach cwd/x/lib/jvm/jdk/bin/java
  // and the second cwd/x/y/java17, both decoys. For links/java, cutting the name as text would
  // give t/jdk/bin/java, which does not exist; the folder's real place, t/deep/real/links, gives
  // t/deep/real/jdk/bin/java.
  const Case cases[] = {
      {"usr/local/bin/java", "../lib/jvm/jdk/bin/java", "usr/local/lib/jvm/jdk/bin/java"},
      {"usr/local/bin/other", "java17", "usr/local/bin/java17"},
      {"usr/local/bin/dotted", "./java17", "usr/local/bin/java17"},
      {"usr/local/bin/absolute", tree + "/opt/java", ""},
      // The link's folder is a link elsewhere: ".." leaves its real place.
      {"links/java", "../jdk/bin/java", "deep/real/jdk/bin/java"},
      // Steps after the first name are the kernel's to take.
      {"usr/local/bin/inner", "../lib/jvm/../jvm/jdk/bin/java", "usr/local/lib/jvm/../jvm/jdk/bin/java"},
  };
  WorkingFolder cwd(dir.sub("cwd/x/y"));
  ASSERT_TRUE(cwd.entered());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string link = tree + "/" + c.link;
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
    const std::string path = linkTargetPath(link, c.target);
    EXPECT_EQ(path, c.expected[0] == '\0' ? c.target : tree + "/" + c.expected);
    // The right side lets the kernel follow the link, so the two texts agree only if the path
    // names the same file.
    EXPECT_EQ(readFile(path), readFile(link));
  }
  // A link named from the working folder is read from there, as the kernel does.
  ASSERT_EQ(symlink("java17", "relative"), 0);
  EXPECT_EQ(linkTargetPath("relative", "java17"), dir.sub("cwd/x/y/java17"));
  EXPECT_EQ(readFile(linkTargetPath("relative", "java17")), readFile("relative"));
  // The leading ".." is resolved and not kept: from cwd/x/y it leads to cwd/x, then y/java17
  // follows.
  EXPECT_EQ(linkTargetPath("./relative", "../y/java17"), dir.sub("cwd/x/y/java17"));
}

}  // namespace
