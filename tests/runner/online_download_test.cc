// Online packages (no JRE in the tail) on a system without Java: the runner
// fetches the JRE's version file and its signed, LZMA-wrapped archive from a
// real HTTP server on 127.0.0.1, unpacks it and launches the GU on it.

#include <gtest/gtest.h>

#include "tests/fixtures/elevation_online_fixtures.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

// The name serves twice: as the path requested below the server's base URL, and as the file name
// under which the runner keeps its copy in the GU folder.
const std::string kVersionFile = "Quolvane-Linux64JRE-version.txt";
const std::string kGuFolder = "Quolvane-Quolvane-00000000003-complete";

// The version goes into the name character for character, leading zeros included, so 00000000007
// gives Quolvane-Linux64JRE-00000000007-archive.p2.l2. An archive served under a differently
// padded version would not be the one the runner asks for.
std::string archiveName(const std::string& version) { return "Quolvane-Linux64JRE-" + version + "-archive.p2.l2"; }

// One sandbox with its own package, HTTP server and PATH. A test may change the builder's tail or
// the served files until it calls run(), because the package is not built before then.
struct OnlineRun {
  PackageSandbox box;
  PackageBuilder builder;
  LocalHttpServer server;
  // No java anywhere on the PATH.
  PrivateBin bin;

  // The empty version fields make this an online package. The update URL has to come from the
  // running server, since its port is known only once that member exists; the base already ends in
  // a slash, so file names are appended to it directly.
  OnlineRun() {
    builder.tail.jreVersion.clear();
    builder.tail.appVersion.clear();
    builder.tail.updateUrl = server.base();
  }
  // Each call builds the package again at the same path and runs it in the same box. A second call
  // therefore meets the master folder as the first one left it, which is how a test checks a
  // repeated start.
  ProcessResult run(const std::vector<std::string>& args = {}) {
    std::string package = builder.build(box.work(""), box.work("TestApp-installer"));
    return box.run(package, args, "", {bin.pathVariable()});
  }
  // Matching on the prefix alone also catches a folder without the "-complete" ending, so a
  // half-finished JRE folder would show up in the comparisons.
  std::vector<std::string> jreFolders() const { return entriesStartingWith(box.master(), "Quolvane-Linux64JRE-"); }
};

// The parameter tells whether the package is started with -silent.
class DownloadTest : public ::testing::TestWithParam<bool> {};

TEST_P(DownloadTest, InstallsTheServedRuntimeAndLaunchesTheGuOnIt) {
  const bool silent = GetParam();
  OnlineRun online;
  // The newline is deliberate: the runner has to stop at it when it reads the version, yet keep
  // the file unchanged. Both are checked below, the first by the log and the archive name, the
  // second by reading the stored file.
  online.server.serve(kVersionFile, "00000000007\n");
  online.server.serveFile(archiveName("00000000007"), testRuntimeArchive(online.box.work("")));

  ProcessResult r = online.run(silent ? std::vector<std::string>{"-silent"} : std::vector<std::string>{});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  GuRecord gu = online.box.record();
  ASSERT_TRUE(gu.present) << r.out;

  const std::string jreFolder = "Quolvane-Linux64JRE-00000000007-complete";
  // master() is the folder as the test process reaches it and masterInside() the same folder as
  // the sandboxed run names it. Files are read through the first; logged paths and the GU's argv
  // are compared with the second.
  const std::string jre = online.box.master() + "/" + jreFolder;
  EXPECT_EQ(online.jreFolders(), std::vector<std::string>{jreFolder});
  ASSERT_FALSE(gu.argv.empty());
  EXPECT_EQ(gu.argv[0], online.box.masterInside() + "/" + jreFolder + "/bin/TestApp");
  // Comparing one file's bytes with the JRE at QV_TEST_JRE shows that download, LZMA unwrapping
  // and unpacking left the content intact.
  EXPECT_EQ(readFile(jre + "/lib/jrt-fs.jar"), readFile(std::string(QV_TEST_JRE) + "/lib/jrt-fs.jar"));
  EXPECT_TRUE(pathExists(jre + "/lib/server/classes.jsa"));
  // Neither the archive as downloaded nor its form after the LZMA step may stay in the finished
  // folder.
  EXPECT_FALSE(pathExists(jre + "/JREArchive.p2.l2"));
  EXPECT_FALSE(pathExists(jre + "/JREArchive.p2"));
  // The JRE is prepared in a temporary folder that is then renamed, so a successful run has none
  // left over.
  EXPECT_EQ(entriesStartingWith(online.box.master(), "QuolvaneTemp-"), std::vector<std::string>{});
  // The version file stays beside the GU, as it was served.
  EXPECT_EQ(readFile(online.box.master() + "/" + kGuFolder + "/" + kVersionFile), "00000000007\n");
  // The whole request log is compared, so an extra or repeated request fails the test as surely as
  // a missing one. The version file must come first because the archive's name depends on it.
  EXPECT_EQ(online.server.requests(), "/files/" + kVersionFile + "\n/files/" + archiveName("00000000007") + "\n");

  std::string out = withoutLogPrefixes(r.out);
  const std::string mi = online.box.masterInside();
  EXPECT_TRUE(linesAppearInOrder("[Extractor] Online installer - no stored JRE, will check for compatible system JRE\n"
                                 "[JRESearch] 'which java' returned ''\n"
                                 "[JREDownload] Failed to pick up any existing system JRE, will download\n"
                                 "[JREDownload] Fetching JRE Version from " + online.server.base() + kVersionFile + "\n"
                                 "[JREDownload] JRE version downloaded OK [" + mi + "/" + kGuFolder + "/" + kVersionFile + "]\n"
                                 "[JREDownload] Extracting version: 00000000007\n"
                                 "[JREDownload] Spaces in version file, assuming EOF\n"
                                 "[JREDownload] JRE Version is 00000000007\n"
                                 "[JREDownload] Downloading JRE\n"
                                 "[JREDownload] JRE Downloaded OK, will extract\n"
                                 "[JREDownload] Decompressing JRE archive\n"
                                 "[ExtractArchive] Archive signature verified.\n"
                                 "[JREDownload] Done extracting JRE archive\n"
                                 "[JREDownload] Regenerating jsa...\n"
                                 "[JREDownload] Downloaded JRE is now ready.\n"
                                 "[JREDownload] Finalising setup of new JRE 00000000007\n"
                                 "[Extractor] Renamed JRE folder to " + mi + "/" + jreFolder + "\n",
                                 out));
  // No java on the PATH is no candidate: nothing is looked at.
  EXPECT_TRUE(linesContaining(out, "[JRESearch] Looking at JRE").empty()) << out;
  // Shown at the GU step and again before each download, never in a silent run.
  EXPECT_EQ(linesContaining(r.out, "[Splash] showSplash()").size(), silent ? 0u : 3u) << r.out;
  // A successful run leaves the splash up even though it showed it; a hide belongs to the failed
  // download, which the fault cases check.
  EXPECT_EQ(linesContaining(r.out, "[Splash] hideSplash()").size(), 0u);

  // The next run finds the downloaded runtime and downloads nothing.
  ProcessResult again = online.run();
  // This run is started without -silent for both parameter values; what matters is that it shares
  // the box with the first.
  EXPECT_EQ(again.exitCode, 0) << again.out;
  EXPECT_NE(again.out.find("[Extractor] Running without extraction now\n"), std::string::npos);
  // The server's log covers both runs, so finding the same two lines as before means that the
  // second run sent nothing.
  EXPECT_EQ(online.server.requests(), "/files/" + kVersionFile + "\n/files/" + archiveName("00000000007") + "\n");
}

INSTANTIATE_TEST_SUITE_P(Visible, DownloadTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Silent, DownloadTest, ::testing::Values(true));

// A library that gives no easy handle makes the download fail at once: a
// second attempt would meet the same library.
TEST(DownloadWithoutHandle, IsNotTriedAgain) {
  OnlineRun online;
  // The version file can be fetched, so the empty request log at the end shows that the run gave
  // up before it contacted the server.
  online.server.serve(kVersionFile, "00000000007");
  std::string package = online.builder.build(online.box.work(""), online.box.work("TestApp-installer"));
  // The package is run directly instead of through run() because it needs one more variable:
  // LD_LIBRARY_PATH makes the dynamic loader look in the given folder for libcurl first.
  ProcessResult r = online.box.run(package, {}, "",
                                   {online.bin.pathVariable(), std::string("LD_LIBRARY_PATH=") + QV_CURL_STANDIN_DIR});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(linesAppearInOrder("[HttpDownloader] Kickstarting curl\n"
                                 "[HttpDownloader] Unable to initialise CURL!\n"
                                 "[JREDownload] Failed to download JRE version file\n",
                                 out))
      << out;
  EXPECT_TRUE(linesContaining(out, "[HttpDownloader] Initial download failed. Retrying...").empty()) << out;
  EXPECT_EQ(linesContaining(out, "[HttpDownloader] Unable to initialise CURL!").size(), 1u);
  EXPECT_EQ(online.server.requests(), "");
}

// What the server offers as the archive. With kNone nothing is registered, so a run that gets as
// far as asking for it fails in the download itself.
enum class Archive { kNone, kNotLzma, kBadSignature };

// The strings are borrowed pointers, so whatever a row points to must live as long as the table.
struct FaultCase {
  const char* name;
  /// Served as the version file unless the server has none.
  const char* version;
  // Kept apart from the version text because an empty file that is served and a file that is
  // absent end differently: the first is an invalid version, the second a failed download.
  bool versionServed;
  Archive archive;
  bool serverDown;
  bool silent;
  /// The line (without log prefix) that explains the exit.
  const char* line;
  /// The archive request the run makes, when it gets that far.
  const char* archiveVersion;
};

// GoogleTest finds this overload through the type's namespace and prints the case name on a
// failure instead of the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// A request that failed is made once more without a proxy.
std::string withoutRepeats(const std::string& requests) {
  std::string distinct;
  std::string previous;
  size_t start = 0;
  while (start < requests.size()) {
    // Every request must end in a newline, since the next search starts just behind the one found
    // here.
    size_t end = requests.find('\n', start);
    std::string line = requests.substr(start, end - start);
    // Only neighbouring repeats are merged: a, a, b becomes a, b, while a, b, a stays as it is. A
    // request made again later in the run would still be noticed.
    if (line != previous) distinct += line + "\n";
    previous = line;
    start = end + 1;
  }
  return distinct;
}

// 49 zeros and a 7 make 50 characters, the longest version the runner accepts.
std::string fiftyDigits() { return std::string(49, '0') + "7"; }

// These strings must be defined above the table, which stores their c_str() pointers; objects in
// one source file are initialised in the order of their definitions.
const std::string kFifty = fiftyDigits();
const std::string kFiftyOne = kFifty + "1";

// A row's archiveVersion is null when the run must stop before asking for an archive. The
// fifty-character version passes the length check and fails only because its archive is not
// served, while one character more is refused without an archive request.
const FaultCase kFaults[] = {
    {"ServerDown", "", false, Archive::kNone, true, false, "[JREDownload] Failed to download JRE version file", nullptr},
    {"VersionFileNotFound", "", false, Archive::kNone, false, false, "[JREDownload] Failed to download JRE version file",
     nullptr},
    {"ArchiveNotFound", "00000000007", true, Archive::kNone, false, false, "[JREDownload] Failed to download JRE",
     "00000000007"},
    {"SilentArchiveNotFound", "00000000007", true, Archive::kNone, false, true, "[JREDownload] Failed to download JRE",
     "00000000007"},
    {"FiftyCharacterVersionIsUsed", kFifty.c_str(), true, Archive::kNone, false, false,
     "[JREDownload] Failed to download JRE", kFifty.c_str()},
    {"FiftyOneCharacterVersion", kFiftyOne.c_str(), true, Archive::kNone, false, false,
     "[JREDownload] Version invalid (too long)", nullptr},
    {"EmptyVersion", "", true, Archive::kNone, false, false, "[JREDownload] Version invalid (not a decimal number)",
     nullptr},
    {"VersionNamingAnotherFolder", "../../x", true, Archive::kNone, false, false,
     "[JREDownload] Version invalid (not a decimal number)", nullptr},
    {"ArchiveFailsItsSignature", "00000000007", true, Archive::kBadSignature, false, false,
     "[ExtractArchive] ERROR - unable to verify signature of hash of archive.", "00000000007"},
    {"LzmaToolFails", "00000000007", true, Archive::kNotLzma, false, false,
     "[JREDownload] Failed to decompress JRE archive", "00000000007"},
};

class DownloadFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DownloadFaultTest, EndsWithStatusOneAndInstallsNoRuntime) {
  const FaultCase& c = GetParam();
  OnlineRun online;
  // The address is stored in the package, so it has to be replaced before run() builds it. The
  // fixture's own server keeps running but is not asked for anything.
  if (c.serverDown) online.builder.tail.updateUrl = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/files/";
  if (c.versionServed) online.server.serve(kVersionFile, c.version);
  // Rows that serve an archive must set archiveVersion, because it is turned into a std::string
  // here.
  if (c.archive == Archive::kNotLzma) online.server.serve(archiveName(c.archiveVersion), "this is no LZMA data");
  if (c.archive == Archive::kBadSignature) {
    std::string archive = online.box.work("damaged.p2.l2");
    // The damage lies in the signed content while the LZMA wrapping still opens, so the run gets
    // past decompression and stops at the signature.
    writeComponentArchive(online.builder.jreEntries, true, Damage::kFlipSignedByte, archive);
    online.server.serveFile(archiveName(c.archiveVersion), archive);
  }

  ProcessResult r = online.run(c.silent ? std::vector<std::string>{"-silent"} : std::vector<std::string>{});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_TRUE(hasLine(out, c.line)) << out;
  EXPECT_EQ(online.jreFolders(), std::vector<std::string>{});
  EXPECT_FALSE(online.box.record(300).present);

  std::string expectedRequests;
  // With the server down the requests go to the closed port, so this server's log must stay empty.
  if (!c.serverDown) expectedRequests = "/files/" + kVersionFile + "\n";
  if (c.archiveVersion != nullptr) expectedRequests += "/files/" + archiveName(c.archiveVersion) + "\n";
  // A failed request can appear twice in the log because of the second attempt, hence the
  // comparison without repeats.
  EXPECT_EQ(withoutRepeats(online.server.requests()), expectedRequests);

  // A runtime that fails its check leaves nothing of itself behind.
  if (c.archive == Archive::kBadSignature) {
    for (const std::string& temp : entriesStartingWith(online.box.master(), "QuolvaneTemp-")) {
      // The temporary folder itself may remain after a bad signature, but it must be empty.
      EXPECT_EQ(listDir(online.box.master() + "/" + temp), std::vector<std::string>{}) << temp;
    }
  }
  // A version such as ../../x, if it were used in a path, could create something beside the
  // application's folder; a single entry here rules that out.
  EXPECT_EQ(listDir(online.box.sandbox().homeDir() + "/.Quolvane"), std::vector<std::string>{"Quolvane-TestApp"});

  // The splash is hidden on a failed download, and never touched when silent.
  bool downloadFailed = std::string(c.line).find("Failed to download") != std::string::npos;
  // ServerDown expects one hide and SilentArchiveNotFound none. FiftyOneCharacterVersion and
  // LzmaToolFails expect none either, since their lines report an invalid version and a failed
  // decompression, not a failed download.
  EXPECT_EQ(linesContaining(r.out, "[Splash] hideSplash()").size(), downloadFailed && !c.silent ? 1u : 0u);
  if (c.silent) {
    EXPECT_EQ(linesContaining(r.out, "[Splash] showSplash()").size(), 0u);
  }
}

// GoogleTest requires unique names of letters, digits and underscores here, so a new row's name
// must keep to that.
INSTANTIATE_TEST_SUITE_P(Faults, DownloadFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
