// Launcher runs that end before a JVM is created: the tail, the install
// layout, the JRE choice and the failures on the way to the launch.
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/launcher/launcher_fixture.h"
#include "tests/fixtures/file_watch.h"
#include "tests/fixtures/launcher_tail.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Runs the built executable itself, not the sandbox's copy, which already carries a tail.
TEST(LauncherTail, MissingMarkerEndsWithStatusOne) {
  LauncherSandbox box;
  ProcessResult result = box.sandbox().runProcess({QV_LAUNCHER_EXE, "Main"});
  EXPECT_EQ(result.exitCode, 1);
  auto messages = logMessages(result.out);
  EXPECT_THAT(messages, Contains("Could not find marker: Tail"));
  EXPECT_THAT(messages, Not(Contains("[Launcher] Found tail marker")));
}

// However it is started and from whatever working folder, the launcher reads
// the tail of its own file, opened once (the exec is the other open); a file
// of the same name in the working folder is never opened.
TEST(LauncherTail, ReadsItsOwnFileFromAnyWorkingFolder) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "1");
  TempDir elsewhere;
  const std::string decoy = elsewhere.sub("launcher");
  writeLauncherWithTail(QV_LAUNCHER_EXE, decoy, launcherTailFields("Decoy", "perm_user"));
  const std::string link = elsewhere.sub("link-to-launcher");
  ASSERT_EQ(symlink(box.program().c_str(), link.c_str()), 0);
  const std::string bin = box.sandbox().root() + "/bin";
  // From the working folder up to / and down to bin/launcher.
  std::string relative;
  for (char ch : elsewhere.path()) {
    if (ch == '/') relative += "../";
  }
  relative += bin.substr(1) + "/launcher";
  const struct {
    const char* how;
    std::vector<std::string> argv;
  } cases[] = {
      {"bare name through PATH", {"launcher"}},
      {"relative path", {relative}},
      {"link", {link}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    RunOptions options;
    options.cwd = elsewhere.path();
    options.extraEnv = {"PATH=" + bin + ":/usr/bin:/bin"};
    std::vector<std::string> argv = c.argv;
    argv.push_back("Main");
    ProcessResult result;
    int decoyOpens = -1;
    int opens = opensDuring(box.program(), [&] {
      decoyOpens = opensDuring(decoy, [&] { result = box.sandbox().runProcess(argv, options); });
    });
    auto messages = logMessages(result.out);
    EXPECT_THAT(messages, Contains("[Launcher] App Name = QvApp")) << result.out;
    EXPECT_THAT(messages, Contains("[Launcher] Master folder is " + box.masterInside()));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(decoyOpens, 0);
  }
}

// The App Name becomes a folder name under the shared dir: one that is not a
// plain file name would take the JVM from another folder.
TEST(LauncherTail, AppNameThatIsNoPlainFileNameEndsWithOne) {
  for (const char* name : {"TestApp/../../tmp/x", "../x", "a/b", "..", ".", ""}) {
    SCOPED_TRACE(name);
    LauncherSandbox box;
    box.writeTail(launcherTailFields(name, "perm_user"));
    ProcessResult result = box.launch({"Main"});
    EXPECT_EQ(result.exitCode, 1);
    auto messages = logMessages(result.out);
    EXPECT_THAT(messages, Contains("[Launcher] [ERROR] The launcher tail's App Name '" + std::string(name) +
                                   "' is not a plain file name"))
        << result.out;
    EXPECT_THAT(result.out, Not(HasSubstr("Master folder is")));
  }
}

// A text of 99 characters is logged whole, one of 100 loses its last character and gains three
// dots. The update URL has 24 characters before its filler, so 75 of the 200 letters remain. The
// cut concerns the log, and the key of 1100 characters does not move the fields behind it.
TEST(LauncherTail, FieldsAreLoggedCutTo99Characters) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "1");
  const std::string key(1100, 'A');
  box.writeTail({"QvApp", std::string(99, 'v'), std::string(100, 'j'), "5", "1500", key, "1", "perm_user",
                 "--silent", "https://updates.invalid/" + std::string(200, 'u')});
  ProcessResult result = box.launch({});
  auto messages = logMessages(result.out);
  const std::vector<std::string> lines = {
      "[Launcher] Found tail marker",
      "[Launcher] App Name = QvApp",
      "[Launcher] App Version = " + std::string(99, 'v'),
      "[Launcher] JRE Version = " + std::string(99, 'j') + "...",
      "[Launcher] GU Version = 5",
      "[Launcher] Min Splash MS = 1500",
      "[Launcher] Signature Public Key = " + std::string(99, 'A') + "...",
      "[Launcher] Can Override Splash = 1",
      "[Launcher] Install Type = perm_user",
      "[Launcher] Silent Parameter = --silent",
      "[Launcher] Update URL = " + ("https://updates.invalid/" + std::string(200, 'u')).substr(0, 99) + "...",
  };
  // The marker anchors the block: the fields have to follow it directly and in this order, with no
  // other line between them.
  int at = messageIndex(messages, lines[0]);
  ASSERT_GE(at, 0) << result.out;
  for (size_t i = 0; i < lines.size(); i++) {
    ASSERT_LT(at + i, messages.size());
    EXPECT_EQ(messages[at + i], lines[i]);
  }
}

// The extra field stands tenth, where the update URL is read, so "11" is logged as the URL and the
// real one is not reached. The install type is still eighth, so the master folder and the JRE are
// found as usual.
TEST(LauncherTail, RunnerTailWithElevenFieldsWorksTheSame) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "1");
  box.writeTail({"QvApp", "3", "17", "5", "1500", "30820122", "1", "perm_user", "--silent", "11",
                 "https://updates.invalid/app"});
  ProcessResult result = box.launch({});
  auto messages = logMessages(result.out);
  EXPECT_THAT(messages, Contains("[Launcher] Update URL = 11"));
  EXPECT_THAT(messages, Contains("[Launcher] Master folder is " + box.masterInside()));
  EXPECT_THAT(messages, Contains("[Launcher] Located existing JRE runtime = Quolvane-Mac64JRE-1-complete"));
}

TEST(LauncherTail, FieldTooLongShiftsTheFollowingFields) {
  LauncherSandbox box;
  // A 1023-byte App Version leaves its 0 byte behind: JRE Version reads it
  // as an empty field and every later field moves one place.
  box.writeTail({"QvApp", std::string(1023, '1'), "17", "5", "1500", "30", "1", "perm_user", "-s", "u"});
  ProcessResult result = box.launch({});
  EXPECT_THAT(result.out, HasSubstr("***WARNING - STRING TOO LONG FOR ALLOC 1023>1024! (READSTRING)"));
  auto messages = logMessages(result.out);
  // The shift by one place is traced here: 17 was written as JRE Version and is read as GU
  // Version, and the 1 written for Can Override Splash is read as Install Type.
  EXPECT_THAT(messages, Contains("[Launcher] JRE Version = "));
  EXPECT_THAT(messages, Contains("[Launcher] GU Version = 17"));
  EXPECT_THAT(messages, Contains("[Launcher] Install Type = 1"));
}

// An install type other than the two permanent ones counts as temporary, yet uses the same home
// folder as perm_user. The blank in the app name checks that the path is kept whole.
TEST(LauncherLayout, InstallTypeChoosesTheMasterFolder) {
  const struct {
    const char* installType;
    const char* installLine;
  } cases[] = {
      {"perm_all", "Permanent install for all users"},
      {"perm_user", "Permanent install for current user"},
      {"", "Temporary install"},
      {"temp", "Temporary install"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installType);
    LauncherSandbox box(c.installType, "Shop App");
    box.makeJreFolder("Mac64JRE", "00000000011");
    ProcessResult result = box.launch({});
    auto messages = logMessages(result.out);
    EXPECT_THAT(messages, Contains(c.installLine));
    EXPECT_THAT(messages, Contains("[Launcher] Master folder is " + box.masterInside()));
    EXPECT_THAT(messages, Contains("[Launcher] JRE path is " + box.masterInside() +
                                   "/Quolvane-Mac64JRE-00000000011-complete"));
    // Without a class the run ends after the JRE is chosen.
    EXPECT_THAT(messages, Contains("[ERROR] No class specified. Exiting..."));
    // The status is 1 although the folder was found, since no class was given.
    EXPECT_EQ(result.exitCode, 1);
  }
}

// Versions are compared as numbers: 10 beats 9, whereas a comparison as text would pick 9. The
// folder with version 50 has another JRE name and must not win by its number.
TEST(LauncherLayout, NewestJreAppFolderIsChosen) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "2");
  box.makeJreFolder("Mac64JRE", "10");
  box.makeJreFolder("Mac64JRE", "9");
  box.makeJreFolder("OtherJRE", "50");
  ProcessResult result = box.launch({"-cp", "x", "Main"});
  EXPECT_THAT(logMessages(result.out),
              Contains("[Launcher] JRE path is " + box.masterInside() + "/Quolvane-Mac64JRE-10-complete"));
}

// No file and an empty name are different cases. Without the file the default name is used; a file
// holding just the zero byte overrides the name with an empty one, and the folder is then
// Quolvane--4-complete. The name of 150 letters is cut to 99, so the folder is made with the short
// form.
TEST(LauncherLayout, JreNameOverride) {
  const struct {
    const char* name;
    std::optional<std::string> overrideText;
    const char* overrideLine;
    std::string jreName;
  } cases[] = {
      {"no_file", std::nullopt, "No JRE name override!", "Mac64JRE"},
      {"dash", "-", "Ignoring JRE name -, using Mac64JRE", "Mac64JRE"},
      {"name", "Linux64JRE", "JRE name overridden to Linux64JRE", "Linux64JRE"},
      {"empty", "", "JRE name overridden to ", ""},
      {"long_name_cut_to_99", std::string(150, 'n'), nullptr, std::string(99, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox box;
    if (c.overrideText) box.writeJreNameOverride(*c.overrideText);
    box.makeJreFolder(c.jreName, "4");
    ProcessResult result = box.launch({"Main"});
    auto messages = logMessages(result.out);
    // A null line means that the case does not pin the wording of the override message.
    if (c.overrideLine) {
      EXPECT_THAT(messages, Contains(c.overrideLine));
    }
    EXPECT_THAT(messages, Contains("[Launcher] JRE name is is " + c.jreName));
    EXPECT_THAT(messages, Contains("[Launcher] Located existing JRE runtime = Quolvane-" + c.jreName + "-4-complete"));
  }
}

// The sandbox class creates the master folder in its folder helpers, not in its constructor, so
// skipping makeJreFolder leaves no master folder. The other case has one, but with a foreign JRE
// name inside. Both must end with the same message.
TEST(LauncherLayout, NoJreAppFolderEndsWithStatusOne) {
  const struct {
    const char* name;
    bool makeMaster;
  } cases[] = {{"empty_master", true}, {"no_master", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox box;
    if (c.makeMaster) box.makeJreFolder("OtherJRE", "3");
    ProcessResult result = box.launch({"-cp", "x", "Main"});
    EXPECT_EQ(result.exitCode, 1);
    auto messages = logMessages(result.out);
    EXPECT_THAT(messages, Contains("[Launcher] [ERROR] No JRE named Mac64JRE in " + box.masterInside()));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("[Launcher] JRE path is"))));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("[JNILaunch]"))));
  }
}

// The tail and a JRE folder are in place, so the missing value is what ends the run. The arguments
// are still listed first, with the program as number 0, which makes -cp number 2.
TEST(LauncherCommandLine, ClassPathOptionWithoutValueEndsBeforeTheTail) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "1");
  ProcessResult result = box.launch({"Main", "-cp"});
  EXPECT_EQ(result.exitCode, 1);
  auto messages = logMessages(result.out);
  EXPECT_THAT(messages, Contains("----- Starting Launcher -----"));
  EXPECT_THAT(messages, Contains("[Launcher]\t Arg[2]=-cp"));
  EXPECT_THAT(messages, Contains("[Launcher] [ERROR] No class path after -cp"));
  EXPECT_THAT(messages, Not(Contains("[Launcher] Found tail marker")));
}

TEST(LauncherCommandLine, StartLinesListEveryArgument) {
  LauncherSandbox box;
  box.makeJreFolder("Mac64JRE", "1");
  ProcessResult result = box.launch({"-Xmx1g", "", "Main x"});
  auto messages = logMessages(result.out);
  int start = messageIndex(messages, "----- Starting Launcher -----");
  ASSERT_GE(start, 0) << result.out;
  const std::vector<std::string> expected = {"[Launcher]\t Arg[0]=" + box.program(), "[Launcher]\t Arg[1]=-Xmx1g",
                                             "[Launcher]\t Arg[2]=", "[Launcher]\t Arg[3]=Main x"};
  // at() throws when the log is too short, which fails the test instead of reading past the end.
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(messages.at(start + 1 + i), expected[i]);
}

// A JRE folder that is not a working runtime: the launch stops before the VM.
TEST(LauncherJvmLibrary, BrokenRuntimeEndsWithStatusOne) {
  // Each mustNotHave line belongs to the stage after the one that fails: without a library the
  // launch call is not reached, and without the entry point no VM creation is tried.
  const struct {
    const char* name;
    bool withLibrary;
    std::vector<std::string> mustHave;
    std::vector<std::string> mustNotHave;
  } cases[] = {
      {"no_library", false,
       {"[JNILaunch] [ERROR] Could not load dynamic library!", "[JNILaunch] [ERROR] Unable to load JRE library!"},
       {"[JNILaunch] ------- JNI Launch call -------"}},
      {"library_without_entry_point", true,
       {"[JNILaunch] ------- JNI Launch call -------", "[JNILaunch] JVM Argument 0 = -Xmx64m",
        "[JNILaunch] CP Argument 0 = a.jar", "[JNILaunch] App Argument 0 = arg",
        "[JNILaunch] JNI Option 0=-Djava.class.path=a.jar", "[JNILaunch] JNI Option 1=-Xmx64m",
        "[JNILaunch] [ERROR] The JRE library has no JNI_CreateJavaVM!"},
       {"[JNILauncher] Create Java VM Failed!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherSandbox box;
    std::string jre = box.makeJreFolder("Mac64JRE", "1");
    if (c.withLibrary) {
      makeDirs(jre + "/lib/server");
      // This is a real shared library that lacks JNI_CreateJavaVM, so loading it succeeds and the
      // failure moves on to the symbol lookup. By then the options have been put together and
      // logged.
      writeFile(jre + "/lib/server/libjvm.so", readFile(QV_NOJVM_LIBRARY), 0755);
    }
    ProcessResult result = box.launch({"-Xmx64m", "-cp", "a.jar", "Main", "arg"});
    EXPECT_EQ(result.exitCode, 1);
    auto messages = logMessages(result.out);
    for (const std::string& line : c.mustHave) EXPECT_THAT(messages, Contains(line)) << result.out;
    for (const std::string& line : c.mustNotHave) EXPECT_THAT(messages, Not(Contains(line)));
  }
}

TEST(LauncherWorker, ThreadThatCannotStartEndsWithStatusOne) {
  // The shared folder is used because the run happens under another user.
  LauncherSandbox box("perm_all");
  // Linux does not apply the process limit to root, so the launcher has to run as an ordinary user
  // for the limit below to count.
  SandboxUser user = box.sandbox().addUser("qvlaunch", 48213);
  box.sandbox().runAs(user);
  box.makeJreFolder("Mac64JRE", "1");
  // The new user has to list and enter this folder to find the JRE. If that failed, the run would
  // also end with 1, but before it came to the worker thread.
  chmod(box.sandbox().optDir().c_str(), 0755);
  RunOptions options;
  // This user owns no other process, so a limit of one leaves no room for
  // the worker thread.
  options.beforeExec = [] {
    // The limit counts threads as well as processes of the user, and the launcher itself already
    // uses up the one.
    struct rlimit one = {1, 1};
    return setrlimit(RLIMIT_NPROC, &one) == 0 ? 0 : 1;
  };
  ProcessResult result = box.launch({"-cp", "x", "Main"}, options);
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  // The text behind the colon is left open; the launcher's own words are enough to identify the
  // failure.
  EXPECT_THAT(logMessages(result.out), Contains(HasSubstr("[Launcher] Could not start the launch thread: ")));
}

}  // namespace
