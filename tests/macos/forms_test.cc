// The macOS forms of the shared functions (logging, shared dir, child
// environment, JRE tool paths, folder moves), each run in a fresh process.
#include <sys/stat.h>

#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "tests/macos/macos_test_util.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// The text must equal the logged line exactly, since countOf compares whole messages.
const char kStars[] = "*******************************************";

// With multiline, ^ and $ match at line breaks, so an anchored pattern has to fit one whole line
// inside a longer output. The pattern is a regular expression; fixed text that needs no anchor is
// looked up with find in these tests.
bool hasLine(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern, std::regex::multiline));
}

// The probe has three outputs, each checked by itself: standard output and the log file carry the
// "+<number>" prefix, while the NSLog messages in standard error do not.
TEST(MacLogging, EveryLineAlsoReachesTheSystemLogWithoutPrefix) {
  GnustepSession session(false);
  // A non-empty problem() ends the test here, before a program is run in a session that did not
  // come up.
  ASSERT_EQ(session.problem(), "");
  TempDir dir;
  ProcessResult r = runInSession(session, {QV_MAC_FORMS_PROBE, "log", dir.sub("run.log")});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  // The console keeps the Linux form: prefix, message.
  EXPECT_TRUE(hasLine(r.out, R"(^\+\d+ +\[Probe\] plain text 7$)")) << r.out;
  EXPECT_TRUE(hasLine(r.out, R"(^\+\d+ +\[Probe\] after the close$)")) << r.out;

  // nslogMessages takes off NSLog's own header. What is left must equal the expected text, so a
  // leftover "+12 " prefix would give a count of 0.
  std::vector<std::string> logged = nslogMessages(r.err);
  EXPECT_EQ(countOf(logged, "[Probe] plain text 7"), 1) << r.err;
  // Passed to NSLog through "%@": a '%' of an argument stays as it is.
  EXPECT_EQ(countOf(logged, "[Probe] argument 100%d %s%%"), 1) << r.err;
  EXPECT_EQ(countOf(logged, "[Probe] into the file"), 1) << r.err;
  EXPECT_EQ(countOf(logged, "[Utils] Closing logging file."), 1) << r.err;
  // After the log file is closed the system log still gets every line.
  EXPECT_EQ(countOf(logged, "[Probe] after the close"), 1) << r.err;
  // An error: the message between two star lines, three entries.
  EXPECT_EQ(countOf(logged, "[Probe] failed with 3"), 1) << r.err;
  EXPECT_EQ(countOf(logged, kStars), 2) << r.err;

  // The file has the lines written while it was open, up to and including the one that announces
  // its closing.
  std::string file = readFile(dir.sub("run.log"));
  EXPECT_TRUE(hasLine(file, R"(^\+\d+ +\[Probe\] into the file$)")) << file;
  EXPECT_TRUE(hasLine(file, R"(^\+\d+ +\[Utils\] Closing logging file\.$)")) << file;
  EXPECT_EQ(file.find("after the close"), std::string::npos) << file;
}

TEST(MacSharedDirectory, TheTwoApplicationSupportFolders) {
  struct Case {
    const char* installType;
    bool allUsers;
    const char* logLine;
    bool libraryExists;  // ~/Library, which a Mac always has
  } cases[] = {
      {"perm_all", true, "Permanent install for all users", true},
      {"perm_user", false, "Permanent install for current user", true},
      {"temp", false, "Temporary install", true},
      {"", false, "Temporary install", true},
      // Made one level deep only: without ~/Library nothing is created.
      {"perm_user", false, "Permanent install for current user", false},
  };
  // Each row gets its own home and session, so a folder made for one row cannot satisfy the check
  // of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("install type \"") + c.installType + "\" library " + (c.libraryExists ? "yes" : "no"));
    Sandbox sandbox;
    GnustepSession session(false);
    ASSERT_EQ(session.problem(), "");
    // Only the parent is made here. If Application Support exists afterwards, the probe created
    // it.
    if (c.libraryExists) makeDirs(sandbox.homeDir() + "/Library");
    RunOptions options;
    // The sandbox starts the process itself, so runInSession is not used and the session's
    // environment has to be handed over in the options.
    options.env = sessionEnvironment(session);
    ProcessResult r = sandbox.runProcess({QV_MAC_FORMS_PROBE, "locate", c.installType}, options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string expected = c.allUsers ? "/Library/Application Support" : sandbox.homePath() + "/Library/Application Support";
    // The path is printed whether or not the folder could be made: the last row still expects
    // <home>/Library/Application Support here, although the check below finds no such folder.
    EXPECT_NE(r.out.find("@shared " + expected + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(hasLine(r.out, std::string(R"(^\+\d+ +)") + c.logLine + "$")) << r.out;
    // The folder for all users does not depend on the home folder, so the home folder must not be
    // logged either.
    if (c.allUsers) {
      EXPECT_EQ(r.out.find("HomeDir is"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find("HomeDir is " + sandbox.homePath() + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(isDirectory(sandbox.homeDir() + "/Library/Application Support"), c.libraryExists);
    }
  }
}

TEST(MacSpawner, ChildrenGetTheCurrentEnvironment) {
  GnustepSession session(false);
  ASSERT_EQ(session.problem(), "");
  // Set after start-up: the environment is read at the spawn.
  ProcessResult r = runInSession(session, {QV_MAC_FORMS_PROBE, "env", "QV_MAC_MARK=set late"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The mark exists only as an argument of the probe, so the child can have it only if the probe
  // set it before the spawn and the spawn passed it on.
  EXPECT_TRUE(hasLine(r.out, "^QV_MAC_MARK=set late$")) << r.out;
  // This entry is not among the probe's arguments: it shows that inherited variables reach the
  // child along with the late one.
  EXPECT_TRUE(hasLine(r.out, "^GNUSTEP_CONFIG_FILE=")) << r.out;
}

TEST(MacJreTools, PathsLeadThroughContentsHome) {
  struct Case {
    const char* tool;
    bool present;
    const char* errorLine;
  } cases[] = {
      {"java", true, nullptr},
      {"java", false, "Error setting java to executable!"},
      {"unpack200", true, nullptr},
      {"unpack200", false, "Error setting unpack200 to executable!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + (c.present ? " present" : " missing"));
    GnustepSession session(false);
    ASSERT_EQ(session.problem(), "");
    TempDir jre;
    std::string expected = jre.sub(std::string("Contents/Home/bin/") + c.tool);
    if (c.present) {
      makeDirs(jre.sub("Contents/Home/bin"));
      // Written without any execute bit, so that S_IXUSR further down can only come from the
      // probe.
      writeFile(expected, "#!/bin/sh\n", 0600);
    }
    ProcessResult r = runInSession(session, {QV_MAC_FORMS_PROBE, c.tool, jre.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The path is put together from the JRE folder and reported in both cases; a missing tool
    // shows only in the error line.
    EXPECT_NE(r.out.find("@path " + expected + "\n"), std::string::npos) << r.out;
    if (c.present) {
      struct stat info {};
      ASSERT_EQ(stat(expected.c_str(), &info), 0);
      EXPECT_TRUE(info.st_mode & S_IXUSR);
      EXPECT_EQ(r.out.find("Error setting"), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.out.find(c.errorLine), std::string::npos) << r.out;
    }
    // For unpack200 the steps of the search are logged as well: the JRE folder, then its bin
    // folder, then the resulting path, also when no file is there.
    if (std::string(c.tool) == "unpack200") {
      EXPECT_NE(r.out.find("[Locating UP200] " + jre.path() + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("[Locating UP200] " + jre.sub("Contents/Home/bin") + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("[Locating UP200] Result is " + expected + "\n"), std::string::npos) << r.out;
    }
  }
}

TEST(MacRename, AMoveAcrossFileSystemsIsTheFileManagersWork) {
  // rename cannot cross file systems; the file manager's move can. Non-ASCII
  // paths reach it unchanged where the C-string encoding is not UTF-8.
  if (!isDirectory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  struct Case {
    std::string from;
    std::string to;
    bool latin1Strings;
  };
  for (const Case& c : std::vector<Case>{{"qvmacrename", "moved", false},
                                         {"qvmacrename-zo\xc3\xab", "Caf\xc3\xa9", true}}) {
    SCOPED_TRACE(c.to);
    GnustepSession session(false);
    ASSERT_EQ(session.problem(), "");
    TempDir destination;
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::string from = "/dev/shm/" + c.from + "-" + std::to_string(getpid());
    makeDirs(from + "/lib");
    writeFile(from + "/lib/file.txt", "content");
    std::string to = destination.sub(c.to);
    RunOptions options;
    options.env = c.latin1Strings ? latin1SessionEnvironment(session) : sessionEnvironment(session);
    ProcessResult r = runProcess({QV_MAC_FORMS_PROBE, "rename", from, to}, options);
    // No TempDir owns this folder, so it is removed by hand, and before the first ASSERT, which
    // would leave the test and skip the removal. After a successful move there is nothing left to
    // remove.
    removeTree(from);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(to + "/lib/file.txt"), "content");
    // The order of attempts shows in the log: the plain rename is tried and fails, the file
    // manager's move then works, and the copy that would be the last resort is not reached.
    EXPECT_TRUE(hasLine(r.out, R"(^\+\d+ +\[Rename\] Could not rename '.*' to '.*' \[18\]$)")) << r.out;
    EXPECT_TRUE(hasLine(r.out, R"(^\+\d+ +\[Rename\] OSX Rename worked\.$)")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "\\[Rename\\] File '" + from + "' renamed to '" + to + "'$")) << r.out;
    EXPECT_EQ(r.out.find("Can do no better than a copy"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("[Rename] Unable to move item: "), std::string::npos) << r.err;
  }
}

// An installed folder may be in use: it is kept, never copied over, and
// neither the file manager nor a retry is tried.
TEST(MacRename, AnInstalledFolderIsKept) {
  GnustepSession session(false);
  ASSERT_EQ(session.problem(), "");
  TempDir dir;
  makeDirs(dir.sub("from"));
  // Both folders hold a file of the same name with different content, so that an overwrite would
  // show as "new" in the kept folder.
  writeFile(dir.sub("from/old.txt"), "new");
  makeDirs(dir.sub("to"));
  writeFile(dir.sub("to/old.txt"), "old");
  ProcessResult r = runInSession(session, {QV_MAC_FORMS_PROBE, "rename", dir.sub("from"), dir.sub("to")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(hasLine(r.out, "\\[Rename\\] Folder '" + dir.sub("to") + "' exists already, keeping it and removing '" +
                                 dir.sub("from") + "'$"))
      << r.out;
  // None of the three later attempts may leave a trace: no failed rename, no file manager error,
  // no copy.
  EXPECT_EQ(r.out.find("[Rename] Could not rename "), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("[Rename] Unable to move item: "), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Can do no better than a copy"), std::string::npos) << r.out;
  // The exact listing also rules out that the source was moved into the kept folder as a
  // subfolder.
  EXPECT_EQ(listDir(dir.sub("to")), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(readFile(dir.sub("to/old.txt")), "old");
  // The source goes although nothing was moved, as the log line above announces.
  EXPECT_FALSE(pathExists(dir.sub("from")));
}

}  // namespace
