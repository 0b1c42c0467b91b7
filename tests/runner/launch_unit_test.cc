// The launch file, the java command line, the launch properties file and the
// start of a (stand-in) java program.
#include "runner/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "support/props.h"
#include "tests/runner/full_fs.h"
#include "tests/fixtures/capture.h"
#include "tests/fixtures/package_run.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Follows a launch from the bytes of the launch file to the arguments a started program receives.
// LaunchFileText writes such a file as texts that each end in a NUL byte, and parse hands the
// bytes to readLaunchFile. The builders of the class path, the command line and the property list
// are checked by what they return; LaunchTest then puts a launch file and a script named java on
// disk and runs launchFromLaunchFile over the whole. That call can end the process, so tests that
// expect this run it in a child. A started script may outlive the call, so waitForArgs comes
// before its record is read.
std::string field(const std::string& text) { return text + '\0'; }

// Holds the values a test may want to change, with defaults; bytes() fills in the other fields
// itself. Numbers are written as text too: 256 becomes three digits and a NUL.
struct LaunchFileText {
  int version = 6;
  std::string mainClass = "app.Main";
  std::string appName = "MyApp";
  int jvmMem = 256;
  int jvmStack = 64;
  std::vector<std::string> classpath = {"a.jar", "lib/b.jar"};
  std::vector<std::string> extraArgs = {"--extra"};
  std::string compatibilityClass = "app.Compat";

  std::string bytes() const {
    // The fields carry no names, so their order is the format: one left out or moved would shift
    // all that follow. Lists are led by their count, so the default class path is written as "2",
    // "a.jar", "lib/b.jar".
    std::string out = field(std::to_string(version)) + field(mainClass) + field("app.OnUpdate") + field(appName) +
                      field("icon.icns") + field("1") + field(std::to_string(jvmMem)) + field(std::to_string(jvmStack));
    out += field(std::to_string(classpath.size()));
    for (const std::string& entry : classpath) out += field(entry);
    out += field(std::to_string(extraArgs.size()));
    for (const std::string& arg : extraArgs) out += field(arg);
    // Each version only adds fields at the end: 3 the compatibility class, 4 the post- and
    // pre-install classes, 5 a counted list of JVM options, 6 the fork flag. A version 2 file
    // stops after the extra arguments.
    if (version >= 3) out += field(compatibilityClass);
    if (version >= 4) out += field("app.Post") + field("app.Pre");
    if (version >= 5) out += field("1") + field("-Dx=1");
    if (version >= 6) out += field("1");
    return out;
  }
};

LaunchFileContents parse(const std::string& bytes) {
  // The stream reads straight from the string's buffer, so bytes must stay alive until fclose. The
  // const_cast is needed because fmemopen takes a plain void*; mode "rb" does not write through
  // it.
  FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  LaunchFileContents file = readLaunchFile(stream);
  fclose(stream);
  return file;
}


TEST(ReadLaunchFile, FieldsByVersion) {
  for (int version : {2, 3, 4, 5, 6}) {
    SCOPED_TRACE(version);
    LaunchFileText text;
    text.version = version;
    LaunchFileContents file = parse(text.bytes());
    EXPECT_EQ(file.version, version);
    EXPECT_EQ(file.mainClass, "app.Main");
    EXPECT_EQ(file.appName, "MyApp");
    EXPECT_TRUE(file.urlRequired);
    EXPECT_EQ(file.jvmMem, 256);
    EXPECT_EQ(file.jvmStack, 64);
    EXPECT_EQ(file.classpath, text.classpath);
    EXPECT_EQ(file.extraArgs, text.extraArgs);
    // A compatibility class the version doesn't have is an empty optional, whereas a post-install
    // class it doesn't have is an empty string.
    EXPECT_EQ(file.compatibilityClass.has_value(), version >= 3);
    EXPECT_EQ(file.postInstallClass, version >= 4 ? "app.Post" : "");
    EXPECT_EQ(file.appJvmOptions.size(), version >= 5 ? 1u : 0u);
    EXPECT_EQ(file.mustFork, version >= 6);
  }
}

TEST(ReadLaunchFile, FileEndingEarly) {
  // The data stops after the second field. Texts that are not there read as empty, numbers as 0
  // and lists as having no entries; the reader doesn't fail.
  LaunchFileContents file = parse(field("6") + field("app.Main"));
  EXPECT_EQ(file.mainClass, "app.Main");
  EXPECT_EQ(file.appName, "");
  EXPECT_EQ(file.jvmMem, 0);
  EXPECT_TRUE(file.classpath.empty());
  // A huge count with nothing behind it adds nothing.
  LaunchFileContents counted = parse(field("2") + field("C") + field("") + field("A") + field("") + field("0") + field("0") +
                             field("0") + field("1000000000000"));
  EXPECT_TRUE(counted.classpath.empty());
}

TEST(BuildClassPath, JoinsEntriesUnderTheLaunchedFolder) {
  struct Case {
    std::vector<std::string> entries;
    std::string folder;
    std::string expected;
  };
  // Entries are joined with ':' and each is put under the folder. A slash that already ends the
  // folder is not doubled.
  const Case cases[] = {
      {{}, "/F", ""},
      {{"a.jar", "lib/b.jar"}, "/F", "/F/a.jar:/F/lib/b.jar"},
      {{"a.jar"}, "/F/", "/F/a.jar"},
  };
  for (const Case& c : cases) EXPECT_EQ(buildClassPath(c.folder, c.entries), c.expected);
}

TEST(BuildClassPath, StaysWithinItsBuffer) {
  std::vector<std::string> entries(30, std::string(2000, 'j'));
  std::string classPath = buildClassPath("/F", entries);
  EXPECT_LE(classPath.size(), kClassPathBufferSize - 1);
  // Each entry takes 3 bytes for "/F/", 2000 for its name and 1 for the colon, and the last has no
  // colon: 24 * 2004 - 1 = 48095. A 25th would make 50099, which no longer fits, and it is left
  // out whole: a path cut in the middle would name another file.
  EXPECT_EQ(classPath.size(), 24u * 2004u - 1u);  // whole entries only
}

TEST(BuildJavaArguments, Order) {
  JavaCommand command;
  command.program = "/jre/bin/MyApp";
  command.jvmMem = 256;
  // This value ends up in -Xms, the heap size java starts with, and not in a thread stack option.
  command.jvmStack = 64;
  command.classPath = "/F/a.jar";
  command.lsoOptions = {"-Dlso=1"};
  // java takes whatever follows the main class as the program's own arguments, so the heap sizes,
  // the class path and the LSO options must all stand before it. The properties path comes right
  // behind it, then the launch file's extra arguments and last those of the runner.
  command.mainClass = "app.Main";
  command.propertiesPath = "/F/QVLaunchProperties-1-2";
  command.extraArgs = {"--extra"};
  command.runnerArgs = {"arg one", "QVPREPARE_FOR_LAUNCH_ONLY"};
  EXPECT_EQ(buildJavaArguments(command),
            (std::vector<std::string>{"/jre/bin/MyApp", "-Xmx256m", "-Xms64m", "-cp", "/F/a.jar", "-Dlso=1", "app.Main",
                                      "/F/QVLaunchProperties-1-2", "--extra", "arg one",
                                      "QVPREPARE_FOR_LAUNCH_ONLY"}));
}

TEST(BuildJavaArguments, EdgeCases) {
  JavaCommand noHeap;
  noHeap.program = "java";
  noHeap.mainClass = "M";
  noHeap.propertiesPath = "p";
  // Heap options are left out when no sizes are set, but -cp is passed even with an empty path.
  EXPECT_EQ(buildJavaArguments(noHeap), (std::vector<std::string>{"java", "-cp", "", "M", "p"}));

  // A compatibility check of a file without a compatibility class.
  JavaCommand noMainClass = noHeap;
  noMainClass.mainClass.reset();
  noMainClass.runnerArgs = {"x"};
  // Without a main class the list ends at the class path: the properties path and the runner's
  // arguments are dropped too, since java would take the first of them for the class to run.
  EXPECT_EQ(buildJavaArguments(noMainClass), (std::vector<std::string>{"java", "-cp", ""}));

  JavaCommand many = noHeap;
  many.runnerArgs.assign(1000, "a");
  capturedStdout([&] {
    // A thousand runner arguments are cut to the limit, which leaves one slot unused.
    EXPECT_EQ(buildJavaArguments(many).size(), kJavaArgumentSlots - 1);
  });
}

// When the options would fill the vector they are cut, never the main class
// and the properties path behind them.
TEST(BuildJavaArguments, OptionsGiveWayToTheMainClassAndTheProperties) {
  JavaCommand command;
  command.program = "java";
  command.jvmMem = 256;
  command.classPath = "/F/a.jar";
  command.lsoOptions.assign(600, "-Dlso");
  command.mainClass = "app.Main";
  command.propertiesPath = "/F/QVLaunchProperties-1-2";
  command.extraArgs = {"--extra"};
  command.runnerArgs = {"arg"};
  std::vector<std::string> arguments;
  std::string out = capturedStdout([&] {
    arguments = buildJavaArguments(command);
  });
  ASSERT_EQ(arguments.size(), kJavaArgumentSlots - 1);
  EXPECT_EQ(arguments[arguments.size() - 2], "app.Main");
  EXPECT_EQ(arguments.back(), "/F/QVLaunchProperties-1-2");
  // The 6 are the other arguments that must be kept: the program, -Xmx256m, -cp, the class path,
  // the main class and the properties path. There is no -Xms because jvmStack is not set. The
  // options get what remains, and nothing is left for "--extra" and "arg".
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-Dlso"), static_cast<long>(kJavaArgumentSlots - 1 - 6));
  EXPECT_NE(out.find("[Extractor] Too many java arguments, leaving out -Dlso and the rest\n"), std::string::npos);
}

TEST(LaunchProperties, Additions) {
  PropsBuffer base;
  // The base list already has an update_url of both kinds, so the cases also show that additions
  // are appended and do not replace earlier entries.
  addDynamicProperty(base, "update_url", "http://u");
  addStaticProperty(base, "update_url", "D");
  struct Case {
    const char* what;
    std::string field;
    std::optional<std::string> dynamic;
    std::vector<std::string> lso;
    bool withLso;
    std::vector<std::string> added;
    // Has a default so that the cases without a requested URL can leave it out.
    std::optional<std::string> url = std::nullopt;
  };
  // A field of "D" stands for the dynamic URL: the list gets the "D" and the URL itself. With an
  // address in the field, the dynamic URL is left out even when one is given, as in the second
  // case. Options follow their count and are numbered from 0.
  const Case cases[] = {
      {"dynamic URL", "D", "http://u/", {}, false,
       {"qvstat_update_url", "D", "qvdyna_update_url", "http://u/", "qvstat_app_dir", "/M/G", "qvstat_jre_name", "JRE",
        "qvstat_launched_from_dynprops", "/r"}},
      {"static URL", "http://s/", "http://u/", {}, false,
       {"qvstat_update_url", "http://s/", "qvstat_app_dir", "/M/G", "qvstat_jre_name", "JRE",
        "qvstat_launched_from_dynprops", "/r"}},
      {"LSO options", "http://s/", std::nullopt, {"-Da", "-Db"}, true,
       {"qvstat_update_url", "http://s/", "qvstat_app_dir", "/M/G", "qvstat_jre_name", "JRE",
        "qvstat_launched_from_dynprops", "/r", "qvstat_jvm_options_count", "2", "qvstat_jvm_options_0", "-Da",
        "qvstat_jvm_options_1", "-Db"}},
      {"requested URL before the LSO options", "http://s/", std::nullopt, {"-Da"}, true,
       {"qvstat_update_url", "http://s/", "qvstat_app_dir", "/M/G", "qvstat_jre_name", "JRE",
        "qvstat_launched_from_dynprops", "/r", "qvdyna_url_req", "qv://open?x=1", "qvstat_jvm_options_count", "1",
        "qvstat_jvm_options_0", "-Da"},
       "qv://open?x=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LaunchParams params;
    params.props = &base;
    params.updateUrlField = c.field;
    params.dynamicUpdateUrl = c.dynamic;
    params.jre = "JRE";
    params.runnerPath = "/r";
    // A null pointer means that there are no LSO options to record, and then not even a count of
    // them is added.
    PropsBuffer list = buildLaunchProperties(params, "/M/G", c.withLso ? &c.lso : nullptr, c.url);
    // The list is one run of bytes with NULs between the entries, so the string is made with an
    // explicit length; splitting it gives names and values in turn.
    std::vector<std::string> entries = splitAtNul(std::string(list.data(), static_cast<size_t>(propsLen(list))));
    std::vector<std::string> expected = {"qvdyna_update_url", "http://u", "qvstat_update_url", "D"};
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(entries, expected);
  }
}

TEST(LaunchProperties, FileHoldsTheListWithoutItsTerminators) {
  TempDir dir;
  PropsBuffer list;
  addStaticProperty(list, "k", "x");
  std::string path = makeLaunchPropertiesFile(dir.path());
  // rfind with position 0 can match only at the start, so this asks whether the path begins with
  // the folder and the fixed part of the name.
  EXPECT_EQ(path.rfind(dir.path() + "/QVLaunchProperties-", 0), 0u);
  capturedStdout([&] {
    ASSERT_TRUE(writeLaunchProperties(path, list));
    EXPECT_FALSE(writeLaunchProperties(dir.sub("no/such/file"), list));
  });
  // Ten bytes: 8 for "qvstat_k", the NUL between name and value, and 1 for "x". The length has to
  // be given, because a string made from the literal alone would end at the NUL.
  EXPECT_EQ(readFile(path), std::string("qvstat_k\0x", 10));

  makeDirs(dir.sub("full"));
  PropsBuffer big;
  // 30000 bytes are more than the whole 16 KiB file system can hold, so the list can't be written
  // to the end.
  addStaticProperty(big, "filler", std::string(30000, 'f').c_str());
  int status = runOnFullFileSystem(dir.sub("full"), [&] {
    bool written{};
    capturedStdout([&] {
      written = writeLaunchProperties(dir.sub("full/props"), big);
    });
    // The child passes on its verdict as an exit status: 0 needs both the reported failure and the
    // half-written file gone. A mount that failed shows as 3, so it can't be taken for success.
    return !written && !pathExists(dir.sub("full/props")) ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// The file is always a new one: a name that exists (a link planted there
// above all) is never written through or over.
TEST(LaunchProperties, OnlyEverANewFile) {
  TempDir dir;
  TempDir outside;
  PropsBuffer list;
  addStaticProperty(list, "k", "x");
  writeFile(outside.sub("victim"), "untouched", 0600);
  writeFile(dir.sub("existing"), "earlier", 0600);
  symlink(outside.sub("victim").c_str(), dir.sub("link").c_str());
  // This link's target does not exist, so a writer that followed it would create a file in the
  // other folder; the listing below would show it.
  symlink(outside.sub("absent").c_str(), dir.sub("dangling").c_str());
  capturedStdout([&] {
    for (const char* name : {"existing", "link", "dangling"}) EXPECT_FALSE(writeLaunchProperties(dir.sub(name), list)) << name;
    // With no umask, the 0600 found below must come from the writer itself. The umask belongs to
    // the whole process, so it is put back right after.
    mode_t old = umask(0);
    EXPECT_TRUE(writeLaunchProperties(dir.sub("fresh"), list));
    umask(old);
  });
  EXPECT_EQ(readFile(outside.sub("victim")), "untouched");
  EXPECT_EQ(readFile(dir.sub("existing")), "earlier");
  EXPECT_EQ(listDir(outside.path()), std::vector<std::string>{"victim"});
  struct stat info {};
  ASSERT_EQ(stat(dir.sub("fresh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A master folder with a GU folder holding a launch file and a JRE folder
// whose java is a script that records its arguments.
class LaunchTest : public testing::Test {
 protected:
  // Runs before each test, so every one starts from a fresh tree. The folder names have to agree
  // with params(): launchedFolderName repeats the first one, and the JRE name "JRE" is found as
  // Quolvane-JRE-00000000005-complete.
  void SetUp() override {
    master = dir.sub("master");
    guFolder = master + "/Quolvane-Quolvane-00000000002-complete";
    jreFolder = master + "/Quolvane-JRE-00000000005-complete";
    makeDirs(guFolder);
    makeDirs(jreFolder + "/bin");
    makeDirs(master + "/QVApps");
    writeFile(guFolder + "/QuolvaneLaunch", LaunchFileText().bytes());
    writeFile(jreFolder + "/bin/java", recorder(dir.sub("java-args")), 0755);
    addStaticProperty(props, "app_name", "MyApp");
  }

  // A stand-in java: writes its arguments one per line, then exits.
  static std::string recorder(const std::string& argsFile, int status = 0) {
    // The record is written under another name and then moved into place. waitForArgs only looks
    // whether the file exists, so without the move it could read a list that is half written. "$0"
    // comes first, which makes entry 0 the path the program was started by.
    return "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " + argsFile + ".part\nmv " + argsFile +
           ".part " + argsFile + "\nexit " + std::to_string(status) + "\n";
  }

  LaunchParams params() const {
    LaunchParams p;
    p.masterFolder = master;
    // Points at the fixture's own list, so the parameters are valid only while the test object
    // lives; a test may point its copy at another list.
    p.props = &props;
    p.runnerArgs = {"one", "two words"};
    p.launchedFolderName = "Quolvane-Quolvane-00000000002-complete";
    p.updateUrlField = "http://s/";
    p.jre = "JRE";
    p.runnerPath = "/abs/runner";
    return p;
  }

  std::vector<std::string> waitForArgs() const {
    std::string path = dir.sub("java-args");
    // Waits up to 1000 * 10 ms = 10 s, then goes on even if no record came, which is why callers
    // check the size of the result before they index it.
    for (int i = 0; i < 1000 && !pathExists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Collects the children that have ended, without waiting for one that still runs: the loop
    // stops at 0, when none is ready, and at -1, when there are none.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<std::string> lines;
    std::string text = readFile(path);
    size_t start = 0;
    // Only lines ended by a newline are taken. The script ends each argument with one, so an
    // argument with blanks in it, such as "two words", stays one entry.
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return lines;
  }

  TempDir dir;
  std::string master;
  std::string guFolder;
  std::string jreFolder;
  PropsBuffer props;
};

TEST_F(LaunchTest, Class0StartsTheJavaCopyWithTheWholeCommandLine) {
  // The options file is tied to its JRE by the folder's full name and holds a count followed by
  // that many options. One option is 156 characters long, so that the shortened log line can be
  // told from the whole value java must get.
  writeFile(master + "/QVApps/JRE-LastSuccessfulOptions-Quolvane-JRE-00000000005-complete",
            field("2") + field("-Dlso=" + std::string(150, 'v')) + field("-Xss2m"));
  int result{};
  std::string out = capturedStdout([&] {
    result = launchFromLaunchFile(params(), 0);
  });
  EXPECT_EQ(result, 0);
  std::vector<std::string> args = waitForArgs();
  // Nine up to and including the properties path (program, two heap sizes, -cp and its value, two
  // LSO options, main class, path), then "--extra" and the two runner arguments.
  ASSERT_EQ(args.size(), 12u);
  std::string program = jreFolder + "/bin/MyApp";
  EXPECT_EQ(args[0], program);
  // The properties file's name differs from run to run, so args[8] is compared with itself here
  // and its beginning is checked separately below.
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 9),
            (std::vector<std::string>{"-Xmx256m", "-Xms64m", "-cp", guFolder + "/a.jar:" + guFolder + "/lib/b.jar",
                                      "-Dlso=" + std::string(150, 'v'), "-Xss2m", "app.Main", args[8]}));
  EXPECT_EQ(std::vector<std::string>(args.begin() + 9, args.end()),
            (std::vector<std::string>{"--extra", "one", "two words"}));
  EXPECT_EQ(args[8].rfind(guFolder + "/QVLaunchProperties-", 0), 0u);

  std::vector<std::string> entries = splitAtNul(readFile(args[8]));
  // The last six entries are three pairs: the count and the two numbered options.
  std::vector<std::string> tailOfList(entries.end() - 6, entries.end());
  EXPECT_EQ(tailOfList, (std::vector<std::string>{"qvstat_jvm_options_count", "2", "qvstat_jvm_options_0",
                                                  "-Dlso=" + std::string(150, 'v'), "qvstat_jvm_options_1", "-Xss2m"}));
  EXPECT_EQ(entries[0], "qvstat_app_name");

  struct stat info{};
  ASSERT_EQ(stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(readFile(program), readFile(jreFolder + "/bin/java"));
  // The exact listing also shows that no temporary copy is left behind.
  EXPECT_EQ(listDir(jreFolder + "/bin"), (std::vector<std::string>{"MyApp", "java"}));
  // The log cuts the value after 99 characters, 6 for "-Dlso=" and 93 of the 150 that follow, and
  // adds three dots.
  EXPECT_NE(out.find("[Extractor] Launch Prop: jvm_options_0 = -Dlso=" + std::string(93, 'v') + "...\n"),
            std::string::npos);
  EXPECT_NE(out.find("[Extractor] Attempting spawn launch\n"), std::string::npos);
}

TEST_F(LaunchTest, Class0KeepsAnExistingJavaCopy) {
  // The extra line is a shell comment behind the script's exit: it changes nothing in the run but
  // marks this file, so a new copy made from java would lack it.
  writeFile(jreFolder + "/bin/MyApp", recorder(dir.sub("java-args")) + "# the copy\n", 0755);
  std::string out = capturedStdout([&] {
    EXPECT_EQ(launchFromLaunchFile(params(), 0), 0);
  });
  // Lets the script finish before the folder it writes into is removed.
  waitForArgs();
  EXPECT_NE(readFile(jreFolder + "/bin/MyApp").find("# the copy"), std::string::npos);
  EXPECT_NE(out.find("JRE LSO file does not exist\n"), std::string::npos);
}

// The copy is written under a private name first; a name that stands there
// already (here a link to another file) is passed over, never written
// through. The copy gives no rights away that its java has; a run as root
// then starts nothing from a Java home whose java others may write.
TEST_F(LaunchTest, Class0JavaCopyNeverWritesThroughALink) {
  TempDir outside;
  writeFile(outside.sub("victim"), "untouched", 0600);
  const std::string planted = jreFolder + "/bin/MyApp.partial-" + std::to_string(getpid()) + "-0";
  ASSERT_EQ(symlink(outside.sub("victim").c_str(), planted.c_str()), 0);
  chmod((jreFolder + "/bin/java").c_str(), 06777);
  // A launch that returns gives 100 for 0 and 99 for -1, so an exit code of 1 can only come from
  // an exit inside the launch.
  ProcessResult r = forkAndCapture([&] { return launchFromLaunchFile(params(), 0) + 100; });
  const std::string& out = r.out;
  EXPECT_EQ(r.exitCode, 1) << out;
  EXPECT_NE(out.find("[Trust] Will not run " + jreFolder + "/bin/MyApp as root: " + jreFolder +
                     "/bin/java is writable by group or others\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(pathExists(dir.sub("java-args")));
  EXPECT_EQ(readFile(outside.sub("victim")), "untouched");
  struct stat info {};
  // lstat looks at the entry itself; stat would follow a link and report a regular file even if
  // MyApp were one.
  ASSERT_EQ(lstat((jreFolder + "/bin/MyApp").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The java was given 06777, so neither its setuid and setgid bits nor its write rights for
  // others were carried over.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(readFile(jreFolder + "/bin/MyApp"), readFile(jreFolder + "/bin/java"));
  EXPECT_EQ(out.find("Error setting app binary executable!"), std::string::npos) << out;
}

// The java copy is named after the launch file's App Name inside the JRE's
// bin folder; a name that would leave it ends the launch.
TEST_F(LaunchTest, Class0RefusesAnAppNameThatIsNoPlainFileName) {
  for (const char* name : {"", ".", "..", "sub/x", "../../../escaped", "/abs"}) {
    SCOPED_TRACE(name);
    LaunchFileText text;
    text.appName = name;
    writeFile(guFolder + "/QuolvaneLaunch", text.bytes());
    ProcessResult r = forkAndCapture([&] { return launchFromLaunchFile(params(), 0) + 100; });
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("The launch file's App Name '" + std::string(name) + "' is not a plain file name\n"),
              std::string::npos)
        << r.out;
    // Nothing may be left in the bin folder, beside the master folder or in the launched folder:
    // the name is refused before a copy or a properties file is made.
    EXPECT_EQ(listDir(jreFolder + "/bin"), std::vector<std::string>{"java"});
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"master"});
    EXPECT_EQ(entriesStartingWith(guFolder, "QVLaunchProperties-"), std::vector<std::string>{});
  }
}

TEST_F(LaunchTest, Class1ReturnsTheExitCodeOfTheCheck) {
  struct Case {
    std::string script;
    int result;
    bool compatible;
  };
  // Only the exit code 72 counts as compatible; 0, the usual sign of success, does not. A check
  // that ends by a signal has no exit code and gives -1.
  const Case cases[] = {
      {recorder(dir.sub("java-args"), 72), 72, true},
      {recorder(dir.sub("java-args"), 0), 0, false},
      {recorder(dir.sub("java-args"), 1), 1, false},
      {"#!/bin/sh\nkill -9 $$\n", -1, false},
  };
  // The java of a Java home, as the system search finds it.
  const std::string candidate = dir.sub("candidate/bin/java");
  makeDirs(dir.sub("candidate/bin"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    writeFile(candidate, c.script, 0755);
    LaunchParams p = params();
    // For this check jre holds the full path of a java program and not the name of a JRE folder
    // under the master folder.
    p.jre = candidate;
    capturedStdout([&] {
      EXPECT_EQ(launchFromLaunchFile(p, 1), c.result);
      EXPECT_EQ(checkAppJreCompatibility(master, props, p.runnerArgs, p.launchedFolderName, p.updateUrlField,
                                         std::nullopt, candidate, "/abs/runner"),
                c.compatible);
    });
  }
  // The last script kills itself before it writes anything, so this is the record of the case
  // before it.
  std::vector<std::string> args = waitForArgs();
  ASSERT_GE(args.size(), 6u);
  EXPECT_EQ(args[0], candidate);
  EXPECT_EQ(args[4], guFolder + "/a.jar:" + guFolder + "/lib/b.jar");
  EXPECT_EQ(args[5], "app.Compat");  // no LSO options for a system java
}

// The test runs as root: the check is a run as root's, and it starts no
// candidate that another user (uid 4242) could have changed, nor one whose
// JVM would load such a library.
TEST_F(LaunchTest, Class1StartsNoCandidateAnotherUserCouldChange) {
  const std::string home = dir.sub("candidate");
  const std::string candidate = home + "/bin/java";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string culprit;
  };
  const Case cases[] = {
      {"a java of another user's",
       [&] { ASSERT_EQ(chown(candidate.c_str(), 4242, 4242), 0); }, candidate + " is not owned by root"},
      {"a library others may write",
       [&] {
         makeDirs(home + "/lib/server");
         writeFile(home + "/lib/server/libjvm.so", "ELF", 0644);
         // chmod is not subject to the umask, so the file surely gets its write rights for others.
         ASSERT_EQ(chmod((home + "/lib/server/libjvm.so").c_str(), 0666), 0);
       },
       home + "/lib/server/libjvm.so is writable by group or others"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every round builds its own home; otherwise the foreign owner from the first case would
    // remain and be named as the culprit in the second.
    removeTree(home);
    makeDirs(home + "/bin");
    // If it were started, this script would report 72 and pass as compatible, and it would leave
    // its record. The exit code and the missing record below rule out both.
    writeFile(candidate, recorder(dir.sub("java-args"), 72), 0755);
    c.make();
    LaunchParams p = params();
    p.jre = candidate;
    ProcessResult r = forkAndCapture([&] { return launchFromLaunchFile(p, 1) + 100; });
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("[Trust] Will not run " + candidate + " as root: " + c.culprit + "\n"), std::string::npos)
        << r.out;
    EXPECT_FALSE(pathExists(dir.sub("java-args")));
  }
}

TEST_F(LaunchTest, OtherClassesStartNothing) {
  capturedStdout([&] {
    EXPECT_EQ(launchFromLaunchFile(params(), 2), -1);
  });
  EXPECT_FALSE(pathExists(dir.sub("java-args")));
}

TEST_F(LaunchTest, FailureExits) {
  LaunchParams noLaunchFile = params();
  noLaunchFile.launchedFolderName = "Quolvane-Quolvane-9-complete";
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
  // empty pattern accepts any text on standard error.
  EXPECT_EXIT(launchFromLaunchFile(noLaunchFile, 0), testing::ExitedWithCode(1), "");
  LaunchParams noJre = params();
  noJre.jre = "OtherJRE";
  EXPECT_EXIT(launchFromLaunchFile(noJre, 0), testing::ExitedWithCode(1), "");
}

// The launched folder on a full file system: no attempt writes the launch
// properties file whole, so nothing is started.
TEST_F(LaunchTest, LaunchPropertiesNotWrittenWholeEndsWith99) {
  int status = runOnFullFileSystem(guFolder, [&] {
    // The new file system hides what SetUp put in this folder, so the launch file has to be
    // written again, and the ballast must go first to make room for it. The smaller ballast then
    // leaves less than 9 KiB free, far too little for the list of more than 40000 bytes.
    remove((guFolder + "/ballast").c_str());
    writeFile(guFolder + "/QuolvaneLaunch", LaunchFileText().bytes());
    writeFile(guFolder + "/ballast", std::string(8000, 'b'));
    PropsBuffer big;
    addStaticProperty(big, "filler", std::string(40000, 'f').c_str());
    LaunchParams p = params();
    p.props = &big;
    launchFromLaunchFile(p, 0);
    // Reached only if the launch returns, so the 99 below must come from an exit inside it.
    return 0;
  });
  EXPECT_EQ(status, 99);
  EXPECT_FALSE(pathExists(dir.sub("java-args")));
}

}  // namespace
