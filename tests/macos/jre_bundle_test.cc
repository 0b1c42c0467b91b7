// The JRE plug-in bundle: initOSXJRE's layout, the macOS candidates of the
// JVM library, and the loading of the bundle's executable.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "launcher/jnilauncher.h"
#include "macos/jvmlibrary_mac.h"
#include "macos/jre_bundle_mac.h"
#include "runner/launch.h"
#include "tests/fixtures/capture.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Gives "" when the path is missing or is no link, so comparing with a real target also proves
// that the entry is a link. readlink adds no terminating zero, hence the string is built from the
// returned length.
std::string linkText(const std::string& path) {
  char buffer[4096];
  ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length < 0 ? "" : std::string(buffer, static_cast<size_t>(length));
}

// stat follows links, so a file reached through a linked folder counts as the same one. An inode
// number is unique only within its device, which is why both are compared; a missing path gives
// false.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

// A freshly extracted JRE at <dir>/Quolvane-Mac64JRE-00000000002-complete.plugin.
struct ExtractedJre {
  // The paths below are initialised from dir and from each other, so the order of these members
  // matters.
  TempDir dir{"qvjre"};
  std::string bundle = dir.sub("Quolvane-Mac64JRE-00000000002-complete.plugin");
  std::string alias = dir.sub("Quolvane-Mac64JRE-00000000002-complete");
  std::string home = bundle + "/Contents/Home";

  // Each entry serves a check: the helper starts at 0600 so that a change of mode is visible,
  // JavaAppletPlugin is a plain file that a link has to replace, and .DS_Store is the hidden file
  // that must not reach the alias.
  ExtractedJre() {
    makeDirs(home + "/bin");
    makeDirs(home + "/lib/server");
    makeDirs(bundle + "/Contents/MacOS");
    writeFile(home + "/bin/java", "java", 0755);
    writeFile(home + "/release", "JAVA_VERSION=\"17\"\n");
    writeFile(home + "/lib/jspawnhelper", "helper", 0600);
    writeFile(home + "/lib/libnpjp2.dylib", "plug-in library", 0644);
    writeFile(home + "/.DS_Store", "hidden");
    writeFile(bundle + "/Contents/MacOS/JavaAppletPlugin", "placeholder", 0755);
    writeFile(bundle + "/Contents/Info.plist", "<plist/>");
  }
};

TEST(InitOSXJRE, MovesTheJavaHomeIntoTheAliasAndLinksTheBundleToIt) {
  ExtractedJre jre;
  std::string out = capturedStdout([&] { initOSXJRE(jre.bundle); });

  EXPECT_NE(out.find("[OSX JRE] Alias JRE path is " + jre.alias + "\n"), std::string::npos) << out;
  // listDir lists hidden entries too, so this comparison alone would fail if one had been carried
  // over.
  EXPECT_EQ(listDir(jre.alias), (std::vector<std::string>{"bin", "lib", "release"}));
  // Contents/Home was a folder before the call. Now it is a link whose text is the alias path, so
  // paths through the bundle still lead to the moved files.
  EXPECT_EQ(linkText(jre.home), jre.alias);
  EXPECT_TRUE(sameFile(jre.alias + "/bin/java", jre.home + "/bin/java"));
  EXPECT_EQ(linkText(jre.bundle + "/Contents/MacOS/JavaAppletPlugin"), jre.alias + "/lib/libnpjp2.dylib");
  // Read through the link: the placeholder's text is gone and the library's content appears in its
  // place.
  EXPECT_EQ(readFile(jre.bundle + "/Contents/MacOS/JavaAppletPlugin"), "plug-in library");
  EXPECT_EQ(readFile(jre.bundle + "/Contents/Info.plist"), "<plist/>");
  // Hidden files are not carried over: they go with the emptied folder.
  EXPECT_FALSE(pathExists(jre.alias + "/.DS_Store"));
  struct stat helper {};
  ASSERT_EQ(stat((jre.alias + "/lib/jspawnhelper").c_str(), &helper), 0);
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
  // 0600 from the fixture has become 0711.
  EXPECT_EQ(helper.st_mode & 07777, 0711u);
  // Seven steps, each announced.
  size_t steps = 0;
  // The search resumes one character after each hit, so every announcement is counted once.
  for (size_t at = out.find("[LNS] Running "); at != std::string::npos; at = out.find("[LNS] Running ", at + 1)) {
    ++steps;
  }
  EXPECT_EQ(steps, 7u);
  EXPECT_NE(out.find("+++ Start: OSX JRE initialisation"), std::string::npos);
  EXPECT_NE(out.find("--- End: OSX JRE initialisation"), std::string::npos);
}

// The folder left behind keeps Contents/Home from being emptied, so it cannot give way to a link.
// The visible entries have moved all the same, and the plug-in link is still made.
TEST(InitOSXJRE, AHiddenFolderKeepsTheHomeButTheLaterStepsStillRun) {
  ExtractedJre jre;
  makeDirs(jre.home + "/.hidden-folder");
  capturedStdout([&] { initOSXJRE(jre.bundle); });

  struct stat home {};
  // lstat does not follow links: with stat, a link to the alias would pass for a folder as well.
  ASSERT_EQ(lstat(jre.home.c_str(), &home), 0);
  EXPECT_TRUE(S_ISDIR(home.st_mode));
  // The hidden file .DS_Store is gone even here; only the hidden folder stays.
  EXPECT_EQ(listDir(jre.home), std::vector<std::string>{".hidden-folder"});
  EXPECT_TRUE(pathExists(jre.alias + "/bin/java"));
  EXPECT_EQ(linkText(jre.bundle + "/Contents/MacOS/JavaAppletPlugin"), jre.alias + "/lib/libnpjp2.dylib");
}

TEST(InitOSXJRE, DoesNotChangeModesThroughALink) {
  ExtractedJre jre;
  TempDir other;
  std::string victim = other.sub("victim");
  writeFile(victim, "someone else's", 0600);
  // symlink fails if the name is taken, so the fixture's own helper has to go first.
  unlink((jre.home + "/lib/jspawnhelper").c_str());
  ASSERT_EQ(symlink(victim.c_str(), (jre.home + "/lib/jspawnhelper").c_str()), 0);
  capturedStdout([&] { initOSXJRE(jre.bundle); });

  struct stat target {};
  // The file behind the link must keep 0600; a mode change that followed the link would have made
  // it 0711.
  ASSERT_EQ(stat(victim.c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0600u);
}

// The launch takes the alias whichever of the two entries the newest-JRE
// pick lists first.
TEST(LaunchedJreFolderName, IsTheAliasOfEitherEntry) {
  EXPECT_EQ(launchedJreFolderName("Quolvane-J-00000000002-complete.plugin"), "Quolvane-J-00000000002-complete");
  EXPECT_EQ(launchedJreFolderName("Quolvane-J-00000000002-complete"), "Quolvane-J-00000000002-complete");
}

TEST(AliasJrePath, CutsThePluginSuffixOnly) {
  EXPECT_EQ(aliasJrePath("/m/Quolvane-J-1-complete.plugin"), "/m/Quolvane-J-1-complete");
  EXPECT_EQ(aliasJrePath("Quolvane-J-1-complete.plugin"), "Quolvane-J-1-complete");
  EXPECT_EQ(aliasJrePath("Quolvane-J-1-complete"), "Quolvane-J-1-complete");
  // A name that is nothing but the suffix leaves an empty string.
  EXPECT_EQ(aliasJrePath(".plugin"), "");
}

TEST(LoadJVMLibrary, TriesTheThreeBundleCandidatesInOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    const char* opened;
  };
  // The first two rows hold two candidates at once, so they fix the order and not just the places
  // searched. The row with the .so file shows that the Linux name is not accepted.
  const Case cases[] = {
      {"JRE folder", {"lib/server/libjvm.dylib", "Contents/Home/lib/server/libjvm.dylib"}, "lib/server/libjvm.dylib"},
      {"bundle", {"Contents/Home/lib/server/libjvm.dylib", "Contents/Home/jre/lib/server/libjvm.dylib"},
       "Contents/Home/lib/server/libjvm.dylib"},
      {"JDK bundle", {"Contents/Home/jre/lib/server/libjvm.dylib"}, "Contents/Home/jre/lib/server/libjvm.dylib"},
      {"Linux name only", {"lib/server/libjvm.so"}, nullptr},
      {"nothing", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir jre;
    for (const std::string& relative : c.present) {
      // Cuts at the last slash to get the folder: "lib/server/libjvm.dylib" gives "lib/server".
      makeDirs(jre.sub(relative.substr(0, relative.rfind('/'))));
      // A copy of a real library is needed, as the candidate is actually loaded and not just
      // looked for.
      writeFile(jre.sub(relative), readFile(QV_NPJP2_STANDIN), 0755);
    }
    void* handle = nullptr;
    std::string out = capturedStdout([&] { handle = loadJVMLibrary(jre.path()); });
    if (c.opened == nullptr) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_NE(out.find("[JNILaunch] [ERROR] Could not load dynamic library!\n"), std::string::npos) << out;
    } else {
      EXPECT_NE(handle, nullptr);
      // The handle alone does not tell which candidate was opened; the logged path does.
      EXPECT_NE(out.find("[JNILaunch] Identified JRE path as " + jre.sub(c.opened) + "\n"), std::string::npos) << out;
    }
  }
}

TEST(LoadOSXBundle, LoadsTheExecutableTheBundleNames) {
  struct Case {
    const char* what;
    const char* info;
    const char* executable;
    const char* result;
    bool loaded;
  };
  const char* named =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>CFBundleExecutable</key><string>JavaAppletPlugin</string></dict></plist>";
  // A null info means no Info.plist. A null executable means no file at all, while an empty one
  // means a file under the expected name that is not a library. In the second row the executable
  // is found by the bundle folder's name without ".plugin".
  const Case cases[] = {
      {"named by Info.plist", named, "JavaAppletPlugin", "[BundleLoader] Bundle Loaded OK\n", true},
      {"bundle name without Info.plist", nullptr, "Quolvane-J-1-complete", "[BundleLoader] Bundle Loaded OK\n", true},
      {"executable missing", named, nullptr, "[BundleLoader] Could not load JRE bundle!", false},
      {"executable not a library", named, "", "[BundleLoader] Could not load JRE bundle!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string bundle = dir.sub("Quolvane-J-1-complete.plugin");
    makeDirs(bundle + "/Contents/MacOS");
    if (c.info != nullptr) writeFile(bundle + "/Contents/Info.plist", c.info);
    if (c.executable != nullptr) {
      std::string content = *c.executable == '\0' ? "not a library" : readFile(QV_NPJP2_STANDIN);
      std::string name = *c.executable == '\0' ? "JavaAppletPlugin" : c.executable;
      writeFile(bundle + "/Contents/MacOS/" + name, content, 0755);
    }
    std::string out = capturedStdout([&] { loadOSXBundle(bundle); });
    EXPECT_NE(out.find("[BundleLoader] Creating jre path URL for path " + bundle + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[BundleLoader] Created NSURL\n"), std::string::npos);
    EXPECT_NE(out.find("[BundleLoader] Created Bundle\n"), std::string::npos);
    EXPECT_NE(out.find(c.result), std::string::npos) << out;
    EXPECT_EQ(out.find("[npjp2 stand-in] loaded") != std::string::npos, c.loaded) << out;
  }
}

TEST(LoadOSXBundle, AMissingBundleIsLoggedAndTheLaunchGoesOn) {
  TempDir dir;
  // The call has to return normally for the checks below to be reached at all.
  std::string out = capturedStdout([&] { loadOSXBundle(dir.sub("absent.plugin")); });
  EXPECT_NE(out.find("[BundleLoader] Bundle is null?"), std::string::npos) << out;
  EXPECT_EQ(out.find("[BundleLoader] Created Bundle"), std::string::npos);
}

// The bundle's URL names a folder (a file URL ending in '/'), as a bundle is
// one, also where nothing tells it from the file system (no such entry).
TEST(LoadOSXBundle, PassesTheBundleAsAFolderUrl) {
  TempDir dir;
  std::string bundle = dir.sub("absent.plugin");
  // The inner capture takes standard output and drops it; the outer one returns standard error,
  // where NSLog writes.
  std::string err = capturedStderr([&] { capturedStdout([&] { loadOSXBundle(bundle); }); });
  // The leading "] " is the end of NSLog's header, so the message starts right after it. The
  // bundle path has no slash at its end; the one before the line break was added for the URL.
  EXPECT_NE(err.find("] [BundleLoader] URL is file://" + bundle + "/\n"), std::string::npos) << err;
}

}  // namespace
