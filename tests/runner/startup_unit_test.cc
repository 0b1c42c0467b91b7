// Params, tail settings, base64, the log file name, the public key and the
// JRE name override.
#include "runner/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "archive/p2archive.h"
#include "splash/splash.h"
#include "support/props.h"
#include "tests/fixtures/capture.h"
#include "tests/fixtures/package_run.h"
#include "tests/fixtures/sandbox.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Names and values alternate in the buffer, so one Param adds two entries and the value of the
// name at index i stands at i + 1.
std::vector<std::string> propsEntries(const PropsBuffer& list) {
  return splitAtNul(std::string(list.data(), static_cast<size_t>(propsLen(list))));
}

TEST(Base64Decode, Table) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // nullopt stands for input that must be refused, unlike the empty string, which is the valid
  // result for empty text. "TWF" and "TWFuT" are refused: 3 and 5 characters are no whole groups
  // of four. The bytes of "AAEC" need an explicit length, as their leading NUL would otherwise end
  // the string at once.
  const Case cases[] = {
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"TWFuTWE=", std::string("ManMa")},
      {"AAEC", std::string("\0\1\2", 3)},
      {"TWF", std::nullopt},
      {"TWFuT", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<unsigned char>> decoded = base64_decode(c.text.data(), c.text.size());
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

TEST(IsSilent, Table) {
  struct Case {
    std::string parameter;
    std::vector<std::string> arguments;
    bool silent;
  };
  // An empty parameter means not silent, even when an empty argument is given. Otherwise one
  // argument, at any position, must equal the parameter in full and in case.
  const Case cases[] = {
      {"", {"", "-q"}, false},
      {"-q", {"-q"}, true},
      {"-q", {"x", "-q", "y"}, true},
      {"-q", {"-Q"}, false},
      {"-q", {"-qq"}, false},
      {"-q", {}, false},
      {"QVPREPARE_FOR_LAUNCH_ONLY", {"QVPREPARE_FOR_LAUNCH_ONLY"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isSilent(c.parameter, c.arguments), c.silent) << c.parameter;
}

TEST(HandleParam, NamesItActsOn) {
  RunContext context;
  capturedStdout([&] {
    handleParam(context, "update_url", "http://first");
    handleParam(context, "update_url", "http://u");
    handleParam(context, "show_no_ui", "true");
    handleParam(context, "show_no_ui", "false");
    handleParam(context, "wrapper_autotest", "no");
    handleParam(context, "match_versions", "true");
    handleParam(context, "jre_name", "First");
    handleParam(context, "jre_name", "Linux64JRE");
    handleParam(context, "splash_image", "TWFu");
    handleParam(context, "", "");
    handleParam(context, "language", "en");
  });
  EXPECT_EQ(context.dynamicUpdateUrl, "http://u");
  EXPECT_TRUE(context.silent);  // a later show_no_ui does not clear it
  EXPECT_TRUE(context.autotest);
  EXPECT_TRUE(context.matchVersions);
  EXPECT_EQ(context.jreName, "Linux64JRE");
  ASSERT_TRUE(context.splashImage.has_value());
  EXPECT_EQ(std::string(context.splashImage->begin(), context.splashImage->end()), "Man");
  std::vector<std::string> entries = propsEntries(context.props);
  ASSERT_EQ(entries.size(), 22u);
  EXPECT_EQ(entries[0], "qvdyna_update_url");
  EXPECT_EQ(entries[18], "qvdyna_");
  EXPECT_EQ(entries[19], "\x04");
  EXPECT_EQ(entries[20], "qvdyna_language");

  capturedStdout([&] { handleParam(context, "match_versions", "TRUE"); });
  EXPECT_FALSE(context.matchVersions);
}

TEST(HandleParam, ForceSpawnTakesTheLastValueExactly) {
  struct Case {
    std::vector<std::string> values;
    bool forceSpawn;
  };
  const Case cases[] = {
      {{}, false},
      {{"true"}, true},
      {{"true", "false"}, false},
      {{"false", "true"}, true},
      {{"TRUE"}, false},
      {{"true "}, false},
  };
  for (const Case& c : cases) {
    RunContext context;
    capturedStdout([&] {
      for (const std::string& value : c.values) handleParam(context, "force_spawn", value);
    });
    EXPECT_EQ(context.forceSpawn, c.forceSpawn) << testing::PrintToString(c.values);
    // Every value also reaches the Java side.
    EXPECT_EQ(propsEntries(context.props).size(), 2 * c.values.size());
  }
}

TEST(HandleParam, SplashBuffer) {
  struct Case {
    const char* value;
    int margin;
  };
  const Case cases[] = {{"20", 20}, {"", 20}, {"  7px", 7}, {"abc", 0}};
  setSplashBuffer(20);
  for (const Case& c : cases) {
    RunContext context;
    capturedStdout([&] { handleParam(context, "splash_buffer", c.value); });
    EXPECT_EQ(getSplashBuffer(), c.margin) << c.value;
  }
}

TEST(HandleParam, LongSplashImageIsLoggedCut) {
  RunContext context;
  std::string out = capturedStdout([&] { handleParam(context, "splash_image", std::string(100, 'A')); });
  EXPECT_NE(out.find("[DynProps] Splash Image is " + std::string(99, 'A') + "...\n"), std::string::npos);
  EXPECT_EQ(context.splashImage->size(), 75u);
}

TEST(LogFile, Name) {
  std::tm at{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 are May 2024. The single digits check
  // the zero padding, and 42 milliseconds must appear as 042.
  at.tm_year = 124;
  at.tm_mon = 4;
  at.tm_mday = 1;
  at.tm_hour = 9;
  at.tm_min = 7;
  at.tm_sec = 3;
  EXPECT_EQ(makeLogFilePath("/m", at, 42), "/m/logs/Wrapper-2024-05-01-09-07-03-042.log");
}

// A name that stands in the logs folder already is never written through or
// emptied: the next millisecond's name is taken.
TEST(LogFile, AlwaysANewFile) {
  TempDir dir;
  TempDir outside;
  makeDirs(dir.sub("logs"));
  std::tm at{};
  at.tm_year = 124;
  at.tm_mon = 4;
  at.tm_mday = 1;
  writeFile(outside.sub("victim"), "untouched", 0600);
  symlink(outside.sub("victim").c_str(), makeLogFilePath(dir.path(), at, 42).c_str());
  symlink(outside.sub("absent").c_str(), makeLogFilePath(dir.path(), at, 43).c_str());
  writeFile(makeLogFilePath(dir.path(), at, 44), "an earlier run");
  mode_t old = umask(0);
  std::string path;
  File file = createLogFile(dir.sub("logs"), at, 42, &path);
  umask(old);
  ASSERT_TRUE(file);
  EXPECT_EQ(path, makeLogFilePath(dir.path(), at, 45));
  fputs("line\n", file.get());
  file.reset();
  EXPECT_EQ(readFile(path), "line\n");
  EXPECT_EQ(readFile(outside.sub("victim")), "untouched");
  EXPECT_EQ(listDir(outside.path()), std::vector<std::string>{"victim"});
  EXPECT_EQ(readFile(makeLogFilePath(dir.path(), at, 44)), "an earlier run");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(PublicKey, KeyThatDoesNotImportFailsEveryCheck) {
  std::string out;
  ArchiveKey none;
  ArchiveKey broken;
  out = capturedStdout([&] {
    none = importPublicKey("");
    broken = importPublicKey("DEADBEEF");
  });
  EXPECT_FALSE(none.present);
  EXPECT_TRUE(broken.present);
  EXPECT_EQ(broken.rsa, nullptr);
  EXPECT_NE(out.find("[Extractor] Public key length 0 (no public key)\n"), std::string::npos);
  EXPECT_NE(out.find("[Extractor] Processed public key of length 4\n"), std::string::npos);
  EXPECT_NE(out.find("[Extractor] Public Key: 00000000\n"), std::string::npos);
}

TEST(JreNameOverride, SideFile) {
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::string name;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "Linux64JRE"},
      {"hyphen keeps the name", std::string("-\0", 2), "Linux64JRE"},
      {"empty text", std::string("\0", 1), ""},
      {"a name", std::string("OtherJRE\0", 9), "OtherJRE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir master;
    if (c.file) {
      makeDirs(master.sub("QVApps"));
      writeFile(master.sub("QVApps/JreNameOverride"), *c.file);
    }
    std::string name;
    capturedStdout([&] { name = applyJreNameOverride(master.path(), "Linux64JRE"); });
    EXPECT_EQ(name, c.name);
  }
}

TEST(SplashOverride, OnlyWhenAllowedAndGiven) {
  struct Case {
    const char* what;
    std::string canOverride;
    std::optional<std::vector<unsigned char>> image;
    std::string content;
  };
  const Case cases[] = {
      {"allowed", "1", std::vector<unsigned char>{'n', 'e', 'w'}, "new"},
      {"not allowed", "true", std::vector<unsigned char>{'n', 'e', 'w'}, "embedded"},
      {"empty image", "1", std::vector<unsigned char>{}, "embedded"},
      {"no image", "1", std::nullopt, "embedded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    writeFile(temp.sub("nativesplash.png"), "embedded");
    RunContext context;
    context.tail.canOverrideSplash = c.canOverride;
    context.splashImage = c.image;
    capturedStdout([&] { applySplashOverride(context, temp.path()); });
    EXPECT_EQ(readFile(temp.sub("nativesplash.png")), c.content);
  }
}

// The tail settings touch the home folder: they run in the sandbox.
struct TailCase {
  const char* what;
  // "D" means that the URL comes from the Param in dynamicUrl; other text is itself the URL.
  std::string updateUrlField;
  std::optional<std::string> dynamicUrl;
  std::string baseUrl;
  // The closing slash is added where the URL came from: with "D" the field keeps its letter and
  // the Param's value changes, otherwise the field changes and the Param's value stays as given.
  std::string fieldAfter;
  std::optional<std::string> dynamicAfter;
};

TEST(ApplyTailSettings, UpdateUrlAndLayout) {
  const TailCase cases[] = {
      {"dynamic", "D", std::string("http://u"), "http://u/", "D", std::string("http://u/")},
      {"dynamic without Param", "D", std::nullopt, "", "D", std::nullopt},
      {"static", "http://s", std::string("http://u"), "http://s/", "http://s/", std::string("http://u")},
      {"static with slash", "http://s/", std::nullopt, "http://s/", "http://s/", std::nullopt},
      {"empty", "", std::nullopt, "", "", std::nullopt},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    int status = sandbox.run([&]() -> int {
      RunContext context;
      context.tail.appName = "Demo";
      context.tail.installType = "perm_user";
      context.tail.updateUrl = c.updateUrlField;
      context.tail.guVersion = "00000000002";
      context.tail.silentParameter = "-silent";
      char program[] = "runner";
      char silent[] = "-silent";
      char* argv[] = {program, silent, nullptr};
      context.argc = 2;
      context.argv = argv;
      context.dynamicUpdateUrl = c.dynamicUrl;
      std::string out = capturedStdout([&] { applyTailSettings(context); });
      std::string master = sandbox.homePath() + "/.Quolvane/Quolvane-Demo";
      bool ok = context.updateBaseUrl == c.baseUrl && context.tail.updateUrl == c.fieldAfter &&
                context.dynamicUpdateUrl == c.dynamicAfter && context.masterFolder == master &&
                context.silent && context.hasGu && !context.key.present && pathExists(master + "/logs") &&
                isDirectory(master + "/QVAppsSharedConfig") && listDir(master + "/logs").size() == 1;
      std::vector<std::string> entries = propsEntries(context.props);
      ok = ok && entries.size() == 22 && entries[0] == "qvstat_update_url" && entries[1] == (c.updateUrlField.empty() ? "\x04" : c.updateUrlField) &&
           entries[20] == "qvstat_show_no_ui" && entries[21] == "true";
      if (!ok) fprintf(stderr, "%s\n", out.c_str());
      return ok ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
}

// The stage's whole log line by line, the lines of the units it calls
// included: its steps keep their order.
TEST(ApplyTailSettings, LogLinesInOrder) {
  Sandbox sandbox;
  int status = sandbox.run([&]() -> int {
    RunContext context;
    context.tail.appName = "Demo";
    context.tail.installType = "perm_user";
    context.tail.updateUrl = "http://s";
    context.tail.appVersion = "00000000003";
    context.jreName = "Linux64JRE";
    char program[] = "runner";
    char* argv[] = {program, nullptr};
    context.argc = 1;
    context.argv = argv;
    std::string out = capturedStdout([&] { applyTailSettings(context); });
    const std::string master = sandbox.homePath() + "/.Quolvane/Quolvane-Demo";
    std::vector<std::string> lines;
    std::istringstream in(withoutLogPrefixes(out));
    for (std::string line; std::getline(in, line);) {
      // The log file's name without its time.
      size_t logName = line.find("/logs/Wrapper-");
      if (logName != std::string::npos) line.erase(logName + 14);
      lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "[Extractor] Will use Static Update URL: http://s",
        "[Extractor] Is silent install is 0",
        "------------------------------------------------",
        "--- End: Extracting tail",
        "",
        "------------------------------------------------",
        "[Extractor] Setting up static properties",
        "[Extractor] Public key length 0 (no public key)",
        "Permanent install for current user",
        "HomeDir is " + sandbox.homePath(),
        "[ChMod] Executing chmod 755 \"" + sandbox.homePath() + "/.Quolvane\"",
        "[Extractor] Shared dir is " + sandbox.homePath() + "/.Quolvane",
        "[Extractor] Update URL is currently 'http://s'",
        "[Extractor] Update URL is now 'http://s/'",
        "[Extractor] Master folder is " + master,
        "[ChMod] Executing chmod 755 \"" + master + "\"",
        "[ChMod] Executing chmod 700 \"" + master + "/logs\"",
        "[Extractor] Logging to " + master + "/logs/Wrapper-",
        "[JREOverride] No JRE name override, will continue to use Linux64JRE",
        "[ChMod] Executing chmod 755 \"" + master + "/QVAppsSharedConfig\"",
        "[Extractor] No DarovazEvedozo embedded, we are just a launcher",
        "[Extractor] OFFLINE wrapper: App version is 00000000003",
    };
    if (lines == expected) return 0;
    fprintf(stderr, "%s\n", out.c_str());
    return 1;
  });
  EXPECT_EQ(status, 0);
}

// Where a run that does not own the install keeps its own files. The test
// runs as root; uid 4242 stands for the install's owner.
TEST(PrivateFolderTest, OnlyForAnInstallOfAnotherUserAndNeverThroughALink) {
  struct Case {
    const char* what;
    /// Prepares the master folder and the home folder (as seen inside).
    std::function<void(const std::string& master, const std::string& home)> make;
    bool made;
  };
  auto otherUsers = [](const std::string& master) {
    makeDirs(master);
    ASSERT_EQ(chown(master.c_str(), 4242, 4242), 0);
  };
  const Case cases[] = {
      {"no install yet", [](const std::string&, const std::string&) {}, false},
      {"an install of this user", [](const std::string& master, const std::string&) { makeDirs(master); }, false},
      {"an install of another user", [&](const std::string& master, const std::string&) { otherUsers(master); },
       true},
      {"an earlier private folder opened up",
       [&](const std::string& master, const std::string& home) {
         otherUsers(master);
         makeDirs(home + "/.Quolvane/Quolvane-Demo/QVUserLaunch");
         // The mode is loosened on purpose: the existing folder is accepted but must come back as
         // 0700.
         chmod((home + "/.Quolvane/Quolvane-Demo/QVUserLaunch").c_str(), 0755);
       },
       true},
      {"a link in its place",
       [&](const std::string& master, const std::string& home) {
         otherUsers(master);
         makeDirs(home + "/.Quolvane/Quolvane-Demo");
         makeDirs(home + "/elsewhere");
         // A mode other than 0700, so that a chmod through the link would show in the check at the
         // end.
         chmod((home + "/elsewhere").c_str(), 0755);
         ASSERT_EQ(symlink((home + "/elsewhere").c_str(), (home + "/.Quolvane/Quolvane-Demo/QVUserLaunch").c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir installs("qvinstalls");
    const std::string master = installs.sub("Quolvane-Demo");
    Sandbox sandbox;
    ProcessResult r = sandbox.capture([&]() -> int {
      // This runs inside the sandbox and so gets homePath, the home as seen there; the checks
      // after the run reach the same folder from outside through homeDir.
      c.make(master, sandbox.homePath());
      std::string folder = makePrivateFolder(master, "Demo");
      printf("RESULT=%s\n", folder.c_str());
      return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected = sandbox.homePath() + "/.Quolvane/Quolvane-Demo/QVUserLaunch";
    EXPECT_NE(r.out.find("RESULT=" + std::string(c.made ? expected : "") + "\n"), std::string::npos) << r.out;
    struct stat made {};
    const std::string outside = sandbox.homeDir() + "/.Quolvane/Quolvane-Demo/QVUserLaunch";
    if (c.made) {
      // lstat, since stat would follow a link and report the folder behind it.
      ASSERT_EQ(lstat(outside.c_str(), &made), 0);
      EXPECT_TRUE(S_ISDIR(made.st_mode));
      EXPECT_EQ(made.st_mode & 07777, 0700u);
    }
    if (pathExists(sandbox.homeDir() + "/elsewhere")) {
      struct stat elsewhere {};
      ASSERT_EQ(stat((sandbox.homeDir() + "/elsewhere").c_str(), &elsewhere), 0);
      EXPECT_EQ(elsewhere.st_mode & 07777, 0755u);
    }
  }
}

// A user without a password database entry and a HOME of its own has no
// place for its own files: the run ends rather than use the install's.
TEST(PrivateFolderTest, WithoutATrustedHomeTheRunEnds) {
  TempDir installs("qvinstalls");
  // The run is not root here, so other users must be able to pass through this folder to reach the
  // install.
  chmod(installs.path().c_str(), 0755);
  const std::string master = installs.sub("Quolvane-Demo");
  makeDirs(master);
  ASSERT_EQ(chown(master.c_str(), 4242, 4242), 0);
  Sandbox sandbox;
  sandbox.runAs(SandboxUser{"unlisted", 41243, 41243, "/tmp"});
  ProcessResult r = sandbox.capture([&]() -> int {
    // /tmp is an absolute path but no folder of uid 41243, so it is refused as a home.
    setenv("HOME", "/tmp", 1);
    printf("RESULT=%s\n", makePrivateFolder(master, "Demo").c_str());
    return 0;
  });
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("No home folder for user 41243: no password database entry, and HOME (/tmp) is no absolute "
                       "path to a folder of that user\n"),
            std::string::npos)
      << r.out;
  // The line would be printed once makePrivateFolder returns, so its absence shows that the run
  // ended inside the call.
  EXPECT_EQ(r.out.find("RESULT="), std::string::npos) << r.out;
}

}  // namespace
