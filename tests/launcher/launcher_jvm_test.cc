// The launcher with a real JVM in its process: the jlinked test runtime and
// the JDK, installed in a sandboxed master folder as app folders.
#include <sys/resource.h>

#include <climits>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/launcher/launcher_fixture.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using Strings = std::vector<std::string>;

// Follows links, because the runtime is installed as a link while java.home is expected as the
// resolved folder. A path that cannot be resolved comes back unchanged.
std::string realPath(const std::string& path) {
  // realpath writes into the caller's buffer, which has to hold PATH_MAX bytes.
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// These are built before main starts, so testClasses must not depend on a static object of another
// source file, whose initialisation might come later.
const std::string kMain = testClasses("main");
const std::string kFirst = testClasses("first");
const std::string kSecond = testClasses("second");

// The parameter is the path of the runtime to install. GoogleTest builds a new fixture for each
// test, so no sandbox is shared between two runs.
class LauncherJvm : public testing::TestWithParam<const char*> {
 protected:
  LauncherJvm() { box_.installJre("Mac64JRE", "00000000017", GetParam()); }
  LauncherSandbox box_;
};

// The name depends on the order of the values: index 0 is the jlinked runtime and any other index
// becomes "jdk". A third runtime would need a name of its own, since test names must be unique.
INSTANTIATE_TEST_SUITE_P(Runtimes, LauncherJvm, testing::Values(QV_TEST_JRE, QV_JDK_HOME),
                         [](const auto& info) { return info.index == 0 ? "jlinked" : "jdk"; });

TEST_P(LauncherJvm, RunsMainWithOptionsClassPathAndArguments) {
  ProcessResult result =
      box_.launch({"-Dqv.colour=blue", "-Xmx64m", "-cp", kMain, "PrintArgs", "x", "two words", "-v", "grüße"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  auto lines = logMessages(result.out);
  for (const std::string& line : Strings{"args=4", "arg[0]=x len=1", "arg[1]=two words len=9", "arg[2]=-v len=2",
                                  "prop qv.colour=blue", "prop java.class.path=" + kMain,
                                  "prop java.home=" + realPath(GetParam())}) {
    EXPECT_THAT(lines, Contains(line)) << result.out;
  }
  // The UTF-8 bytes arrive as five characters.
  EXPECT_THAT(lines, Contains(HasSubstr(" len=5")));

  // The launch's own lines frame the Java program's output.
  const std::string jreFolder = box_.masterInside() + "/Quolvane-Mac64JRE-00000000017-complete";
  // The class path option takes slot 0, so JVM argument i shows up as JNI option i + 1:
  // -Dqv.colour=blue is argument 0 and option 1.
  const Strings inOrder = {
      "[Launcher] JRE path is " + jreFolder,
      "[JNILaunch] Identified JRE path as " + jreFolder + "/lib/server/libjvm.so",
      "[JNILaunch] ------- JNI Launch call -------",
      "[JNILaunch] JVM Argument 0 = -Dqv.colour=blue",
      "[JNILaunch] JVM Argument 1 = -Xmx64m",
      "[JNILaunch] CP Argument 0 = " + kMain,
      "[JNILaunch] App Argument 0 = x",
      "[JNILaunch] JNI Option 0=-Djava.class.path=" + kMain,
      "[JNILaunch] JNI Option 1=-Dqv.colour=blue",
      "[JNILaunch] JNI Option 2=-Xmx64m",
      "[JNILauncher] Searching for clazz PrintArgs",
      "[JNILauncher] Searching for main method PrintArgs",
      "[JNILauncher] Set argument 0 to x",
      "[JNILauncher] Set argument 3 to grüße",
      "[JNILauncher] About to execute static void method.",
      "[Utils] Closing logging file.",
      "args=4",
      "[JNILauncher] Run complete.",
      "[JNILauncher] Destroying runtime.",
      "[JNILauncher] Done!",
  };
  // Starting at -1 lets the first line sit at position 0. A missing line also yields -1, which is
  // never greater than the previous position, so this one check covers both presence and order.
  int previous = -1;
  for (const std::string& line : inOrder) {
    int at = messageIndex(lines, line);
    EXPECT_GT(at, previous) << line << "\n" << result.out;
    previous = at;
  }
}

// An exception leaving main is no launch failure: it is printed to the error stream, the runtime
// is still destroyed in the normal way and the status stays 0.
TEST_P(LauncherJvm, ExceptionFromMainIsDescribedAndEndsWithZero) {
  ProcessResult result = box_.launch({"-cp", kMain, "Thrower"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.err, HasSubstr("java.lang.IllegalStateException: thrown by main"));
  EXPECT_THAT(result.err, HasSubstr("at Thrower.main"));
  auto lines = logMessages(result.out);
  EXPECT_LT(messageIndex(lines, "thrower started"), messageIndex(lines, "[JNILauncher] Run complete."));
  EXPECT_THAT(lines, Contains("[JNILauncher] Done!"));
}

// DestroyJavaVM waits until no other non-daemon thread is left, so the worker must finish before
// "Done!". It is not compared with "Run complete.", because it may end on either side of that
// line.
TEST_P(LauncherJvm, DestroyWaitsForNonDaemonThreads) {
  ProcessResult result = box_.launch({"-cp", kMain, "NonDaemon"});
  EXPECT_EQ(result.exitCode, 0);
  auto lines = logMessages(result.out);
  int mainReturned = messageIndex(lines, "main returned");
  int workerFinished = messageIndex(lines, "worker finished");
  // Presence comes first, as a missing message has position -1 and would pass the order checks
  // below.
  ASSERT_GE(mainReturned, 0) << result.out;
  ASSERT_GE(workerFinished, 0) << result.out;
  EXPECT_LT(mainReturned, messageIndex(lines, "[JNILauncher] Run complete."));
  EXPECT_LT(workerFinished, messageIndex(lines, "[JNILauncher] Done!"));
}

// The class is looked up with slashes, the form JNI's FindClass takes, so qv.Missing is logged as
// qv/Missing.
TEST_P(LauncherJvm, MissingMainClassEndsWithOne) {
  ProcessResult result = box_.launch({"-cp", kMain, "qv.Missing"});
  EXPECT_EQ(result.exitCode, 1);
  auto lines = logMessages(result.out);
  EXPECT_LT(messageIndex(lines, "[JNILauncher] Searching for clazz qv/Missing"),
            messageIndex(lines, "[JNILauncher] Searching for clazz failed!"));
  EXPECT_THAT(lines, Not(Contains("[JNILauncher] About to execute static void method.")));
  // In a successful launch the log is closed just before main's output, so a launch that never
  // gets to main must not show this line.
  EXPECT_THAT(lines, Not(Contains("[Utils] Closing logging file.")));
}

// The remaining cases need one runtime only.
class LauncherTestJre : public testing::Test {
 protected:
  LauncherTestJre() { box_.installJre("Mac64JRE", "1", QV_TEST_JRE); }
  LauncherSandbox box_;
};

// Both class sets hold a class Which that prints the name of its set, so the output tells which
// class path entry was searched first.
TEST_F(LauncherTestJre, CommandLineReachesTheJvm) {
  const struct {
    const char* name;
    Strings arguments;
    Strings expected;  // lines of the output
    // The default lets most cases leave the folder out. The two cases without a usable class path
    // set it to kMain, where the JVM finds PrintArgs through the current folder.
    std::string cwd = "";
  } cases[] = {
      {"class_path_in_command_line_order", {"-cp", kFirst + ":" + kSecond, "Which"}, {"which=first"}},
      {"class_path_in_command_line_order_reversed", {"-cp", kSecond + ":" + kFirst, "Which"}, {"which=second"}},
      {"cp_after_class_replaces_and_is_no_argument", {"-cp", kFirst, "Which", "-cp", kSecond}, {"which=second"}},
      {"classpath_spelling_and_dash_arguments", {"-classpath", kMain, "PrintArgs", "-x", "--y"},
       {"args=2", "arg[0]=-x len=2", "arg[1]=--y len=3"}},
      {"empty_pieces_skipped", {"-cp", "::" + kMain + "::" + kFirst + ":", "PrintArgs"},
       {"args=0", "prop java.class.path=" + kMain + ":" + kFirst,
        "[JNILaunch] JNI Option 0=-Djava.class.path=" + kMain + ":" + kFirst}},
      {"dotted_class_name", {"-cp", kMain, "qv.launch.Hello"},
       {"[JNILauncher] Searching for clazz qv/launch/Hello", "hello from qv.launch.Hello"}},
      {"slashed_class_name", {"-cp", kMain, "qv/launch/Hello"},
       {"[JNILauncher] Searching for clazz qv/launch/Hello", "hello from qv.launch.Hello"}},
      // An empty value still sets the property; the JVM then looks in the
      // current folder, as it does with no class path at all.
      {"empty_class_path", {"-cp", "", "PrintArgs"},
       {"[JNILaunch] JNI Option 0=-Djava.class.path=", "prop java.class.path="}, kMain},
      {"no_class_path", {"-Dqv.only=1", "PrintArgs"},
       {"[JNILaunch] JNI Option 0=-Dqv.only=1", "prop java.class.path="}, kMain},
      {"unrecognised_x_option_ignored", {"-Xqvunknown", "-cp", kMain, "PrintArgs"}, {"args=0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.cwd = c.cwd;
    ProcessResult result = box_.launch(c.arguments, options);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    auto lines = logMessages(result.out);
    for (const std::string& line : c.expected) EXPECT_THAT(lines, Contains(line)) << result.out;
  }
}

// The class path takes option slot 0, which moves the last of the 150 properties, number 149, to
// slot 150. The class path stands behind the properties on the command line but still comes first
// among the options.
TEST_F(LauncherTestJre, MoreOptionsThanAHundredAllReachTheJvm) {
  Strings arguments;
  for (int i = 0; i < 150; i++) arguments.push_back("-Dqv.o" + std::to_string(i) + "=" + std::to_string(i));
  arguments.insert(arguments.end(), {"-cp", kMain, "PrintArgs"});
  for (int i = 0; i < 1200; i++) arguments.push_back("a" + std::to_string(i));
  ProcessResult result = box_.launch(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto lines = logMessages(result.out);
  EXPECT_THAT(lines, Contains("args=1200"));
  EXPECT_THAT(lines, Contains("arg[1199]=a1199 len=5"));
  EXPECT_THAT(lines, Contains("prop qv.o0=0"));
  EXPECT_THAT(lines, Contains("prop qv.o149=149"));
  EXPECT_THAT(lines, Contains("[JNILaunch] JNI Option 150=-Dqv.o149=149"));
}

// The "units[i]=" lines ArgUnits prints.
Strings argumentUnits(const std::string& output) {
  Strings units;
  for (const std::string& line : logMessages(output)) {
    // Searching backwards from position 0 can match at the start only, which makes this a prefix
    // test.
    if (line.rfind("units[", 0) == 0) units.push_back(line);
  }
  return units;
}

// Each argument is checked twice: against the runtime's own java program and against units written
// out here. The second check still holds the launcher to fixed values should java's decoding
// change.
TEST_F(LauncherTestJre, ArgumentsReachMainAsJavaGivesThem) {
  const struct {
    const char* name;
    std::string argument;
    // A blank stands before each unit, so the empty argument has an empty text. A character beyond
    // U+FFFF shows as two units: the emoji case gives 0061 d83d de00 0062.
    const char* units;  // the UTF-16 units main sees
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "plain", " 0070 006c 0061 0069 006e"},
      {"four_byte_character", "a\xf0\x9f\x98\x80" "b", " 0061 d83d de00 0062"},
      {"highest_character", "\xf4\x8f\xbf\xbf", " dbff dfff"},
      {"mixed_scripts", "\xc3\xa9\xce\xbb\xd0\x96\xe4\xb8\xad\xf0\x90\x8d\x88", " 00e9 03bb 0416 4e2d d800 df48"},
      {"two_byte_zero", "a\xc0\x80" "b", " 0061 fffd fffd 0062"},
      {"lone_continuation", "\x80x", " fffd 0078"},
      {"cut_off_at_end", "a\xf0\x9f\x98", " 0061 fffd"},
      {"cut_off_before_ascii", "\xe2\x82x", " fffd 0078"},
      {"encoded_surrogate", "\xed\xa0\x80", " fffd"},
      {"overlong_three_bytes", "\xe0\x80\xaf", " fffd fffd fffd"},
      {"beyond_unicode", "\xf4\x90\x80\x80", " fffd fffd fffd fffd"},
      {"no_lead_byte_at_all", "\xf8\xff", " fffd fffd"},
  };
  Strings arguments = {"-cp", kMain, "ArgUnits"};
  // All cases travel in one launch, so case i is main's argument i and its line begins with
  // units[i]. Adding a case needs no other change.
  for (const auto& c : cases) arguments.push_back(c.argument);
  ProcessResult launched = box_.launch(arguments);
  ASSERT_EQ(launched.exitCode, 0) << launched.out << launched.err;

  // The same runtime's own launcher, under a UTF-8 locale.
  RunOptions utf8;
  // java decodes its command line by the locale. Under a plain C locale the bytes beyond ASCII
  // could come out differently and the comparison would say nothing about the launcher.
  utf8.extraEnv = {"LC_ALL=C.UTF-8"};
  Strings javaCommand = {std::string(QV_TEST_JRE) + "/bin/java"};
  javaCommand.insert(javaCommand.end(), arguments.begin(), arguments.end());
  ProcessResult java = runProcess(javaCommand, utf8);
  ASSERT_EQ(java.exitCode, 0) << java.err;

  Strings fromLauncher = argumentUnits(launched.out);
  Strings fromJava = argumentUnits(java.out);
  // The loop below indexes both lists by case, so a short list has to stop the test here.
  ASSERT_EQ(fromLauncher.size(), std::size(cases)) << launched.out;
  ASSERT_EQ(fromJava.size(), std::size(cases)) << java.out;
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(fromLauncher[i], fromJava[i]);
    EXPECT_EQ(fromLauncher[i], "units[" + std::to_string(i) + "]=" + cases[i].units);
  }
}

// The JVM's checked mode reports misuse of JNI (a call with an exception
// pending, local references piling up, malformed strings) as warnings.
TEST_F(LauncherTestJre, CheckedJniFindsNothingToWarnAbout) {
  Strings arguments = {"-Xcheck:jni", "-cp", kMain, "ArgUnits"};
  // Every third argument, beginning with the first, holds an emoji and two malformed bytes, so
  // surrogate pairs and replacement marks pass through the checked calls as well. 299 leaves
  // remainder 2, so the last argument is the plain a299 expected below.
  for (int i = 0; i < 300; i++) arguments.push_back(i % 3 ? "a" + std::to_string(i) : "\xf0\x9f\x98\x80\xc0\x80");
  ProcessResult result = box_.launch(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_THAT(logMessages(result.out), Contains("units[299]= 0061 0032 0039 0039"));
  Strings warnings;
  // Both streams are searched, so it does not matter where the JVM prints its warnings. Collecting
  // the lines instead of counting them makes a failure show their text.
  for (const std::string& line : logMessages(result.out + result.err)) {
    if (line.find("WARNING") != std::string::npos) warnings.push_back(line);
  }
  EXPECT_EQ(warnings, Strings{});
}

// Arguments that do not fit the heap end the launch with 1 and the
// OutOfMemoryError described; main never runs.
TEST_F(LauncherTestJre, ArgumentsBeyondTheHeapEndWithOne) {
  RunOptions roomForArguments;
  // This takes effect because the test calls the sandbox's runProcess directly; launch() would cut
  // it to 60 seconds.
  roomForArguments.timeoutSeconds = 600;
  // Linux derives the room for arguments from the stack limit when the program is executed, so the
  // limit has to be changed before that. Setting it later from inside the launcher would be too
  // late.
  roomForArguments.beforeExec = [] {
    struct rlimit large = {64 << 20, 64 << 20};  // the kernel then takes up to 6 MB of arguments
    return setrlimit(RLIMIT_STACK, &large) == 0 ? 0 : 1;
  };
  // Both cases must fit the kernel's limits to reach the JVM at all. Half a million empty texts
  // take a zero byte and an 8-byte pointer each, about 4.5 MB. The 40 long texts take 4.8 MB, and
  // each stays under the 128 KB Linux allows for a single argument.
  const struct {
    const char* name;
    size_t count;
    size_t length;
    const char* failure;
  } cases[] = {
      // Half a million references alone outgrow the whole 2 MB heap.
      {"array_too_large", 500000, 0, "[JNILauncher] Creating the argument array failed!"},
      // The array fits; 4.8 MB of texts do not.
      {"strings_too_large", 40, 120000, "[JNILauncher] Setting argument "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // runProcess gets the whole argument vector, so the program path is put in by hand. Naming the
    // collector keeps the JVM from choosing one to suit the machine, which would change how the 2
    // MB are used.
    Strings arguments = {box_.program(), "-XX:+UseSerialGC", "-Xmx2m", "-cp", kMain, "ArgUnits"};
    arguments.insert(arguments.end(), c.count, std::string(c.length, 'x'));
    // Half a million arguments are logged three times each: more than the
    // usual minute on a busy machine.
    ProcessResult result = box_.sandbox().runProcess(arguments, roomForArguments);
    EXPECT_EQ(result.exitCode, 1) << result.err.substr(0, 2000);
    EXPECT_THAT(result.err, HasSubstr("java.lang.OutOfMemoryError"));
    auto lines = logMessages(result.out);
    // Which text is the first not to fit is left open, so the expected line stops before the
    // argument's number.
    EXPECT_THAT(lines, Contains(HasSubstr(c.failure)));
    EXPECT_THAT(lines, Not(Contains("[JNILauncher] About to execute static void method.")));
    EXPECT_THAT(lines, Not(Contains(HasSubstr("args="))));
  }
}

// The lookup asks for a static main, so a class with just an instance main fails with
// NoSuchMethodError, and that method must not be run in its place.
TEST_F(LauncherTestJre, MainThatIsNotStaticEndsWithOne) {
  ProcessResult result = box_.launch({"-cp", kMain, "NoMain"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("java.lang.NoSuchMethodError"));
  auto lines = logMessages(result.out);
  EXPECT_THAT(lines, Contains("[JNILauncher] Searching for main method failed!"));
  EXPECT_THAT(lines, Not(Contains("instance main must not run")));
  EXPECT_THAT(lines, Not(Contains("[JNILauncher] About to execute static void method.")));
}

// An option the JVM knows but whose value it cannot read stops the creation of the VM, unlike the
// unknown -X option above, which is ignored.
TEST_F(LauncherTestJre, RefusedJvmOptionFailsTheCreation) {
  ProcessResult result = box_.launch({"-XX:MaxHeapSize=lots", "-cp", kMain, "PrintArgs"});
  EXPECT_EQ(result.exitCode, 1);
  auto lines = logMessages(result.out);
  EXPECT_THAT(lines, Contains("[JNILauncher] Create Java VM Failed!")) << result.out << result.err;
  EXPECT_THAT(lines, Not(Contains("args=0")));
}

// The 7 differs from the 0 and 1 that the launcher's own endings give in these tests, so it shows
// that the status came from the Java program.
TEST_F(LauncherTestJre, JavaExitStatusIsTheProcessStatus) {
  ProcessResult result = box_.launch({"-cp", kMain, "ExitCode", "7"});
  EXPECT_EQ(result.exitCode, 7);
}

TEST_F(LauncherTestJre, SmallStackLimitStillGivesTheJvmRoom) {
  RunOptions options;
  // The hard limit is lowered as well, so an unprivileged process cannot raise it again. With
  // glibc a thread created with default attributes takes its stack size from this limit, and 64 KB
  // is far too little for a JVM.
  options.beforeExec = [] {
    struct rlimit small = {64 * 1024, 64 * 1024};
    return setrlimit(RLIMIT_STACK, &small) == 0 ? 0 : 1;
  };
  ProcessResult result = box_.launch({"-cp", kMain, "PrintArgs", "ok"}, options);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_THAT(logMessages(result.out), Contains("arg[0]=ok len=2"));
}

}  // namespace
