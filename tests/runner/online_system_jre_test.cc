// Online packages on a system that has a Java: the runner follows the PATH's
// java through its links to a Java home, checks it (files, major version,
// the GU's compatibility class on a real JVM) and copies it instead of
// downloading; a candidate that fails any check leads to the download.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

// A copied Java comes without a version file, so its folder carries the version 00000000000. That
// sets it apart from a downloaded JRE, whose folder has the served number.
const std::string kCopiedJreFolder = "Quolvane-Linux64JRE-00000000000-complete";

// The target is stored as written and need not exist, which lets the tests make relative, dangling
// and circular links. A failed ASSERT returns from this helper only; the calling test goes on.
void makeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

// Like an online run, but with an environment that can be extended and a place for a system Java.
// Tests lay out the home, the links and the builder's settings first and call run() last.
struct SystemJavaRun {
  PackageSandbox box;
  PackageBuilder builder;
  // Serves nothing: a run that falls back to the download ends at once.
  LocalHttpServer server;
  PrivateBin bin;
  // The initialiser reads bin, so env must stay declared after it. Being a vector, it lets a case
  // add variables for the run.
  std::vector<std::string> env = {bin.pathVariable()};

  // The package names this fixture's own server, so requests() tells whether the run tried to
  // download at all.
  SystemJavaRun() {
    builder.tail.jreVersion.clear();
    builder.tail.appVersion.clear();
    builder.tail.updateUrl = server.base();
  }
  // This gives the path only; each test creates the folders and the Java home itself.
  std::string home() const { return box.work("system/jvm/jdk"); }
  // The package is built at this point, so changes to the builder's tail or parameters made
  // earlier take effect.
  ProcessResult run() {
    std::string package = builder.build(box.work(""), box.work("TestApp-installer"));
    return box.run(package, {}, "", env);
  }
};

TEST(SystemJreTest, ACompatibleJavaBehindAChainOfLinksIsCopiedInsteadOfDownloaded) {
  SystemJavaRun s;
  makeDirs(s.box.work("system/jvm"));
  makeSystemJavaHome(s.home());
  makeDirs(s.box.work("links"));
  // The chain has three links: java on the PATH leads to links/first, that to links/second, and
  // that to the real bin/java. The log must name all three hops in this order.
  makeLink(s.home() + "/bin/java", s.box.work("links/second"));
  makeLink(s.box.work("links/second"), s.box.work("links/first"));
  s.bin.link("java", s.box.work("links/first"));

  ProcessResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = s.box.record();
  ASSERT_TRUE(gu.present) << r.out;
  ASSERT_FALSE(gu.argv.empty());
  EXPECT_EQ(gu.argv[0], s.box.masterInside() + "/" + kCopiedJreFolder + "/bin/TestApp");
  // An empty request log shows that the copy replaced the download; the version file was not even
  // asked for.
  EXPECT_EQ(s.server.requests(), "");

  // The whole home, links followed, with its programs executable.
  const std::string jre = s.box.master() + "/" + kCopiedJreFolder;
  EXPECT_EQ(entriesStartingWith(s.box.master(), "Quolvane-Linux64JRE-"), std::vector<std::string>{kCopiedJreFolder});
  std::vector<std::string> copied = filesBelow(jre);
  // The runner adds bin/TestApp, the program the GU is started as, to the copied tree. The source
  // home has no such file, so it is taken out before the two lists are compared.
  copied.erase(std::remove(copied.begin(), copied.end(), "bin/TestApp"), copied.end());
  EXPECT_EQ(copied, filesBelow(s.home()));
  EXPECT_EQ(readFile(jre + "/lib/modules"), readFile(s.home() + "/lib/modules"));
  // The struct keyword is needed because stat is also the name of the function called next.
  struct stat keytool {};
  ASSERT_EQ(stat((jre + "/bin/keytool").c_str(), &keytool), 0);
  // The mask drops the file type bits, leaving the permissions: full access for the owner, read
  // and execute for everyone else.
  EXPECT_EQ(keytool.st_mode & 0777, 0755u);

  std::string out = withoutLogPrefixes(r.out);
  const std::string bin = s.bin.path();
  // These lines trace how the home is found: the resolved path is cut at "bin", the trailing slash
  // is removed, and /bin/java is appended again for the checks. Java 17 satisfies the required 11.
  EXPECT_TRUE(linesAppearInOrder("[JRESearch] 'which java' returned '" + bin + "/java'\n"
                                 "[JRESearch] Followed link " + bin + "/java -> " + s.box.work("links/first") + "\n"
                                 "[JRESearch] Followed link " + s.box.work("links/first") + " -> " +
                                     s.box.work("links/second") + "\n"
                                 "[JRESearch] Followed link " + s.box.work("links/second") + " -> " + s.home() +
                                     "/bin/java\n"
                                 "[JRESearch] Searching for 'bin' occurrence\n"
                                 "[JRESearch] Done searching for 'bin'\n"
                                 "[JRESearch] Trimmed possibleJavaExe is " + s.home() + "/\n"
                                 "[JRESearch] Removed final slash: possibleJavaExe is " + s.home() + "\n"
                                 "[JRESearch] Final possibleJavaExe is " + s.home() + "\n"
                                 "[JRESearch] Looking at JRE " + s.home() + "/bin/java\n"
                                 "[Extractor] Checking JRE version requirements: 17 vs required 11\n"
                                 "[JRESearch] JRE unpack200 exists " + s.home() + "/bin/java\n"
                                 "[Extractor] Checking for existing system JRE " + s.home() + "/bin/java\n"
                                 "[JRESearch] JRE is valid, copying...\n"
                                 "[JREDownload] Finalising setup of new JRE 00000000000\n",
                                 out));
  EXPECT_EQ(linesContaining(out, "[JRESearch] Running ").size(), 2u) << out;
  // A copied Java keeps its own class data archive.
  EXPECT_EQ(out.find("Regenerating jsa"), std::string::npos);

  // The log file ends where Java got control for the check.
  std::vector<std::string> logs = entriesStartingWith(s.box.master() + "/logs", "Wrapper-");
  // The next line reads the first entry, so the test must stop here if there is no log file.
  ASSERT_EQ(logs.size(), 1u);
  std::string logText = withoutLogPrefixes(readFile(s.box.master() + "/logs/" + logs[0]));
  EXPECT_TRUE(hasLine(logText, "[Extractor] Checking for existing system JRE " + s.home() + "/bin/java"));
  // The same line does appear in the captured output, as checked above, so its absence here shows
  // that the file stopped receiving lines after the check began.
  EXPECT_FALSE(hasLine(logText, "[JRESearch] JRE is valid, copying..."));
}

// As /usr/local/bin/java -> ../lib/jvm/<jdk>/bin/java on the PATH: the
// relative target is read from the link's own folder, wherever the run was
// started from. A Java home at the same place seen from the working folder
// is neither examined nor copied.
TEST(SystemJreTest, ARelativeLinkIsReadFromItsOwnFolderNotFromTheWorkingFolder) {
  SystemJavaRun s;
  const std::string home = s.box.work("usr/local/lib/jvm/jdk");
  makeDirs(s.box.work("usr/local/lib/jvm"));
  makeSystemJavaHome(home);
  makeDirs(s.box.work("usr/local/bin"));
  makeLink("../lib/jvm/jdk/bin/java", s.box.work("usr/local/bin/java"));
  s.env = {"PATH=" + s.bin.path() + ":" + s.box.work("usr/local/bin")};
  const std::string decoy = s.box.work("elsewhere/lib/jvm/jdk");
  makeDirs(s.box.work("elsewhere/bin"));
  makeDirs(s.box.work("elsewhere/lib/jvm"));
  makeSystemJavaHome(decoy);
  writeFile(decoy + "/lib/decoy", "not this one\n");
  const std::string workingFolder = s.box.work("elsewhere/bin");
  s.box.workingFolder = workingFolder;

  ProcessResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(s.box.record().present) << r.out;
  EXPECT_EQ(s.server.requests(), "");
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(hasLine(out, "[Extractor] Working dir is '" + workingFolder + "'")) << out;
  EXPECT_TRUE(linesAppearInOrder("[JRESearch] 'which java' returned '" + s.box.work("usr/local/bin/java") + "'\n"
                                 "[JRESearch] Followed link " + s.box.work("usr/local/bin/java") + " -> " + home +
                                     "/bin/java\n"
                                 "[JRESearch] Final possibleJavaExe is " + home + "\n"
                                 "[JRESearch] Looking at JRE " + home + "/bin/java\n"
                                 "[JRESearch] JRE is valid, copying...\n",
                                 out))
      << out;
  EXPECT_TRUE(linesContaining(out, decoy).empty()) << out;
  std::vector<std::string> copied = filesBelow(s.box.master() + "/" + kCopiedJreFolder);
  copied.erase(std::remove(copied.begin(), copied.end(), "bin/TestApp"), copied.end());
  EXPECT_EQ(copied, filesBelow(home));
}

// A Java home as distributions install it: links to files of packages that
// are not installed, links to configuration elsewhere, and links back into
// the home itself.
TEST(SystemJreTest, LinksToNothingOrBackIntoTheHomeAreNotCopied) {
  SystemJavaRun s;
  makeDirs(s.box.work("system/jvm"));
  makeSystemJavaHome(s.home());
  // The list is taken before any link is added, so none of the links below is in it. The one link
  // that should be copied is added by hand.
  std::vector<std::string> expected = filesBelow(s.home());
  writeFile(s.box.work("system/jvm-amd64.cfg"), "-server KNOWN\n");
  // This link leaves the home but leads to an existing file, so the copy must contain that file
  // under the link's name.
  makeLink(s.box.work("system/jvm-amd64.cfg"), s.home() + "/lib/conf.cfg");
  expected.push_back("lib/conf.cfg");
  // The added name went to the end, and the later comparison of the two lists depends on their
  // order.
  std::sort(expected.begin(), expected.end());
  // Seen from lib, the target is system/jvm/openjdk/src.zip, which this test does not create.
  makeLink("../../openjdk/src.zip", s.home() + "/lib/src.zip");
  makeLink("/nonexistent/libgone.so", s.home() + "/lib/libgone.so");
  // A link to itself can't be resolved to any file, so the copy treats it like one whose target is
  // missing.
  makeLink("loop", s.home() + "/lib/loop");
  // From lib this leads to the home itself. Following it would copy lib/up/lib/up and so on
  // without end, and the absolute link below would do the same.
  makeLink("..", s.home() + "/lib/up");
  makeLink(s.home(), s.home() + "/lib/home");
  // This one leads to a sibling folder, not a parent, so following it would end; but it would copy
  // the programs a second time under lib/tools.
  makeLink("../bin", s.home() + "/lib/tools");
  s.bin.link("java", s.home() + "/bin/java");

  ProcessResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = s.box.record();
  ASSERT_TRUE(gu.present) << r.out;
  EXPECT_EQ(s.server.requests(), "");
  const std::string jre = s.box.master() + "/" + kCopiedJreFolder;
  std::vector<std::string> copied = filesBelow(jre);
  copied.erase(std::remove(copied.begin(), copied.end(), "bin/TestApp"), copied.end());
  // Equal lists prove both sides: nothing of the home is missing, and none of the six unwanted
  // links left an entry.
  EXPECT_EQ(copied, expected);
  EXPECT_EQ(readFile(jre + "/lib/conf.cfg"), "-server KNOWN\n");

  std::string out = withoutLogPrefixes(r.out);
  for (const char* name : {"src.zip", "libgone.so", "loop"}) {
    EXPECT_TRUE(hasLine(out, "[CopyFolder] Skipping dangling link " + s.home() + "/lib/" + name)) << name << out;
  }
  for (const char* name : {"up", "home", "tools"}) {
    EXPECT_TRUE(hasLine(out, "[CopyFolder] Not following link " + s.home() + "/lib/" + name +
                                 " back into the copied tree"))
        << name << out;
  }
}

// A copy that fails part of the way leaves no JRE folder behind: the run
// removes what it copied and downloads the JRE instead.
TEST(SystemJreTest, AFailedCopyIsRemovedAndTheJreDownloaded) {
  SystemJavaRun s;
  makeDirs(s.box.work("system/jvm"));
  makeSystemJavaHome(s.home());
  // No regular file: it cannot be copied.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = s.home() + "/lib/agent.sock";
  // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero
  // that strcpy writes, so a long sandbox path fails here instead of overrunning it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  strcpy(address.sun_path, socketPath.c_str());
  // Binding creates the socket's entry in the file system, and that entry stays after the
  // descriptor is closed. The copy therefore still finds it in lib.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  s.bin.link("java", s.home() + "/bin/java");
  // Unlike the other tests here, this one serves a JRE, so the fallback can succeed and the run
  // ends with status 0.
  s.server.serve("Quolvane-Linux64JRE-version.txt", "00000000007");
  s.server.serveFile("Quolvane-Linux64JRE-00000000007-archive.p2.l2", testRuntimeArchive(s.box.work("")));

  ProcessResult r = s.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = s.box.record();
  ASSERT_TRUE(gu.present) << r.out;
  const std::string downloaded = "Quolvane-Linux64JRE-00000000007-complete";
  // Only the downloaded folder may exist; a remnant of the failed copy under version 00000000000
  // would make the list differ.
  EXPECT_EQ(entriesStartingWith(s.box.master(), "Quolvane-Linux64JRE-"), std::vector<std::string>{downloaded});
  EXPECT_EQ(entriesStartingWith(s.box.master(), "QuolvaneTemp-"), std::vector<std::string>{});
  ASSERT_FALSE(gu.argv.empty());
  EXPECT_EQ(gu.argv[0], s.box.masterInside() + "/" + downloaded + "/bin/TestApp");
  std::string out = withoutLogPrefixes(r.out);
  // The order matters: the Java passes its checks, the copy fails at the socket, and only then
  // does the download start. The finalising line must name 7, not the zeros of a copied Java.
  EXPECT_TRUE(linesAppearInOrder("[JRESearch] JRE is valid, copying...\n"
                                 "[CopyFolder] *************************** Unable to open source file for copy " +
                                     socketPath + "\n"
                                 "[JREDownload] Failed to pick up any existing system JRE, will download\n"
                                 "[JREDownload] Finalising setup of new JRE 00000000007\n",
                                 out))
      << out;
}

// A system Java that the runner must turn down, with the log lines that show at which check it did
// so.
struct RefusedCase {
  const char* name;
  /// Puts a java on the run's PATH (or the autotest java in /opt).
  std::function<void(SystemJavaRun&)> arrange;
  /// Lines (without log prefix) in this order.
  std::vector<std::string> lines;
  // The exact number of links the run reports as followed, counting the java entry on the PATH.
  size_t linksFollowed;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Sets up a Java that would be accepted, reached through one link. A case that starts from it
// changes a single thing, so the refusal has one possible cause.
void linkedSystemJava(SystemJavaRun& s) {
  makeDirs(s.box.work("system/jvm"));
  makeSystemJavaHome(s.home());
  s.bin.link("java", s.home() + "/bin/java");
}

const RefusedCase kRefused[] = {
    {"CompatibilityClassSaysNo",
     [](SystemJavaRun& s) {
       linkedSystemJava(s);
       // Files and version are in order here. The unpack200 line comes before the refusal, so it
       // is the compatibility check that turns this Java down.
       s.env.push_back("QV_TEST_COMPAT_EXIT=3");
     },
     {"[JRESearch] JRE unpack200 exists %HOME%/bin/java", "[JRESearch] JRE failed compatibility test"},
     1},
    {"MajorVersionBelowTheRequirement",
     [](SystemJavaRun& s) {
       linkedSystemJava(s);
       // One above the 17 that this home reports, so the version check alone refuses it.
       s.builder.tail.requiredJavaVersion = "18";
     },
     {"[Extractor] Checking JRE version requirements: 17 vs required 18",
      "[JRESearch] JRE does not exist or does not have unpack200"},
     1},
    {"NoUnpack200",
     [](SystemJavaRun& s) {
       linkedSystemJava(s);
       // bin/java stays in place, so the missing unpack200 is the only defect. The ASSERT works in
       // this lambda because it returns nothing.
       ASSERT_EQ(unlink((s.home() + "/bin/unpack200").c_str()), 0);
     },
     {"[JRESearch] Looking at JRE %HOME%/bin/java", "[JRESearch] JRE does not exist or does not have unpack200"},
     1},
    {"BinInsideALaterName",
     [](SystemJavaRun& s) {
       makeDirs(s.box.work("system/jvm"));
       makeSystemJavaHome(s.home());
       // The cut is made at the last "bin", which here belongs to the file name. From bin/java-bin
       // it leaves bin/java-, and appending /bin/java gives a path that does not exist.
       writeFile(s.home() + "/bin/java-bin", readFile(s.home() + "/bin/java"), 0755);
       s.bin.link("java", s.home() + "/bin/java-bin");
     },
     {"[JRESearch] Trimmed possibleJavaExe is %HOME%/bin/java-",
      "[JRESearch] Looking at JRE %HOME%/bin/java-/bin/java",
      "[JRESearch] JRE does not exist or does not have unpack200"},
     1},
    {"LinkCycleEndsAfterFortyLinks",
     [](SystemJavaRun& s) {
       // No 'which' reports a cycle; the autotest candidate is taken as is.
       s.builder.params.emplace_back("wrapper_autotest", "1");
       // optDir() is the test's way to the folder that the run sees as /opt. The links are created
       // through the former, but their targets must be written as the run sees them.
       makeDirs(s.box.sandbox().optDir() + "/JRE_QVAutoTest/bin");
       makeLink("/opt/JRE_QVAutoTest/bin/other", s.box.sandbox().optDir() + "/JRE_QVAutoTest/bin/java");
       // The two links point at each other, so following them would never end. The run reports 40
       // hops and then drops the candidate.
       makeLink("/opt/JRE_QVAutoTest/bin/java", s.box.sandbox().optDir() + "/JRE_QVAutoTest/bin/other");
     },
     {"AutoTesting - will fake possible jave exe to '/opt/JRE_QVAutoTest/bin/java'",
      "[JRESearch] 'which java' returned '/opt/JRE_QVAutoTest/bin/java'",
      "[JRESearch] More than 40 symbolic links from /opt/JRE_QVAutoTest/bin/java, will not use it",
      "[JREDownload] Failed to pick up any existing system JRE, will download"},
     40},
};

class RefusedSystemJreTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSystemJreTest, LeadsToTheDownload) {
  const RefusedCase& c = GetParam();
  SystemJavaRun s;
  c.arrange(s);
  ProcessResult r = s.run();
  EXPECT_EQ(r.exitCode, 1) << r.out;
  std::string expected;
  for (std::string line : c.lines) {
    const std::string mark = "%HOME%";
    if (size_t at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), s.home());
    expected += line + "\n";
  }
  expected += "[JREDownload] Failed to download JRE version file\n";
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(linesAppearInOrder(expected, out)) << out;
  EXPECT_EQ(entriesStartingWith(s.box.master(), "Quolvane-Linux64JRE-"), std::vector<std::string>{});
  EXPECT_EQ(linesContaining(out, "[JRESearch] Followed link").size(), c.linksFollowed);
}

INSTANTIATE_TEST_SUITE_P(Candidates, RefusedSystemJreTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
