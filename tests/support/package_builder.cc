/*
 * Assembles test packages from a set of public fields: a test constructs a builder with workable
 * defaults, changes what it wants and calls build(). That goes through layout(), which writes the
 * component archives into a work folder and lists them as embedded files, and then through
 * writePackage(), which copies their bytes into the package. The layout refers to the archives by
 * path, so the work folder has to last until the package is written. The test runtime comes from a
 * cache shared by test processes when it is wanted signed and undamaged.
 */
#include "tests/support/package_builder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/p2_writer.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_dir.h"

std::string runnerProgram() { return std::string(QV_BINARY_DIR) + "/bin/runner"; }
std::string elevatingRunnerProgram() { return std::string(QV_BINARY_DIR) + "/bin/runner-elevating"; }
std::string macrunnerProgram() { return std::string(QV_BINARY_DIR) + "/bin/macrunner"; }
std::string testGuJar() { return std::string(QV_BINARY_DIR) + "/test-java/test-gu.jar"; }

namespace {

// The file of the runtime that goes in as a Pack200 entry, so that the
// runtime's own (stand-in) unpack200 has to rebuild it.
constexpr const char* kPackedRuntimeFile = "lib/jrt-fs.jar";

// Appends what lies below root/relative to out, depth first, with a folder's own entry ahead of
// its contents. Entry paths are relative to root: for relative "lib" and the name "server" the
// entry is "lib/server", while a file's sourceFile holds the full path. An empty relative stands
// for root itself and keeps a leading slash out of the paths.
void walkTree(const std::string& root, const std::string& relative, std::vector<ComponentEntry>& out) {
  for (const std::string& name : listDir(relative.empty() ? root : root + "/" + relative)) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    std::string full = root + "/" + path;
    if (isDirectory(full)) {
      out.push_back({ComponentEntry::kFolder, path, "", ""});
      walkTree(root, path, out);
    } else {
      out.push_back({ComponentEntry::kFile, path, "", full});
    }
  }
}

// The runtime's entries below `prefix`, unpack200 (the stand-in) first.
std::vector<ComponentEntry> runtimeTree(const std::string& prefix) {
  std::vector<ComponentEntry> entries = {{ComponentEntry::kFolder, prefix + "bin", "", ""},
                                         {ComponentEntry::kFile, prefix + "bin/unpack200", "", kFakeUnpack200Path}};
  std::vector<ComponentEntry> tree;
  walkTree(QV_TEST_JRE, "", tree);
  for (ComponentEntry& e : tree) {
    // The list already starts with the bin folder, so a second entry for it is left out; the files
    // below it are still taken.
    if (e.path == "bin") continue;
    if (e.path == kPackedRuntimeFile) {
      // Only the type changes: sourceFile still names the plain file, and writeComponentArchive()
      // hands its bytes to pack200().
      e.type = ComponentEntry::kPack200;
    }
    e.path = prefix + e.path;
    entries.push_back(std::move(e));
  }
  return entries;
}

// A JRE bundle's property list names its executable, as the platform's
// Java plug-in does.
constexpr const char* kJreBundleInfo =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>\n"
    "<key>CFBundleExecutable</key><string>JavaAppletPlugin</string>\n"
    "<key>CFBundleIdentifier</key><string>com.example.qv.testjre</string>\n"
    "</dict></plist>\n";

std::vector<ComponentEntry> runtimeBundleTree() {
  std::vector<ComponentEntry> entries = {{ComponentEntry::kFolder, "Contents", "", ""},
                                         {ComponentEntry::kFile, "Contents/Info.plist", kJreBundleInfo, ""},
                                         {ComponentEntry::kFolder, "Contents/MacOS", "", ""},
                                         {ComponentEntry::kFile, "Contents/MacOS/JavaAppletPlugin", "placeholder", ""},
                                         {ComponentEntry::kFolder, "Contents/Home", "", ""}};
  std::vector<ComponentEntry> home = runtimeTree("Contents/Home/");
  entries.insert(entries.end(), home.begin(), home.end());
  std::string jvm = std::string(QV_TEST_JRE) + "/lib/server/libjvm.so";
  entries.push_back({ComponentEntry::kFile, "Contents/Home/lib/server/libjvm.dylib", "", jvm});
  entries.push_back({ComponentEntry::kFile, "Contents/Home/lib/libnpjp2.dylib", "", QV_NPJP2_STANDIN});
  entries.push_back({ComponentEntry::kFile, "Contents/Home/.DS_Store", "hidden", ""});
  return entries;
}

}  // namespace

std::vector<ComponentEntry> testRuntimeEntries(JreContent content) {
  return content == JreContent::kTestRuntimeBundle ? runtimeBundleTree() : runtimeTree("");
}

// Compressing the runtime takes many seconds, so one signed, wrapped copy is
// kept per build tree; parallel tests take turns through a lock file.
std::string cachedTestRuntimeArchive(JreContent content) {
  std::string folder = std::string(QV_BINARY_DIR) + "/test-cache";
  makeDirs(folder);
  // The modification time of the release file is part of the cache name, so a runtime with a newer
  // one gets a new archive. With a time of 1700000000 the bundle layout is kept as
  // test-runtime-bundle-1700000000-v1.p2.l2.
  struct stat st {};
  stat((std::string(QV_TEST_JRE) + "/release").c_str(), &st);
  const char* layout = content == JreContent::kTestRuntimeBundle ? "bundle-" : "";
  std::string path = folder + "/test-runtime-" + layout + std::to_string(st.st_mtime) + "-v1.p2.l2";
  int lock = open((folder + "/test-runtime.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) ADD_FAILURE() << "cannot lock the archive cache";
  // This check must come after the lock: a process that waited while another one built the archive
  // finds it here and does not compress again.
  if (!pathExists(path)) {
    std::string temp = path + ".tmp";
    writeComponentArchive(testRuntimeEntries(content), /*sign=*/true, Damage::kNone, temp);
    // A failed compression must not stay behind for every later test.
    if (::testing::Test::HasFailure()) {
      remove(temp.c_str());
    } else {
      // Both names are in the same folder, so the rename puts the archive in place in one step and
      // an interrupted run leaves at most the .tmp file.
      rename(temp.c_str(), path.c_str());
    }
  }
  if (lock >= 0) close(lock);
  return path;
}

namespace {

std::string incompressible(long bytes) {
  std::mt19937_64 random(42);
  std::string data(static_cast<size_t>(bytes), '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

}  // namespace

PackageBuilder::PackageBuilder() {
  tail.appVersion = "00000000005";
  tail.jreVersion = "00000000002";
  tail.guVersion = "00000000003";
  tail.publicKeyHex = testPublicKeyHex();
  tail.updateUrl = "http://127.0.0.25/";
  appEntries = {{ComponentEntry::kFolder, "lib", "", ""},
                {ComponentEntry::kFile, "lib/app.jar", "not really a jar", ""},
                {ComponentEntry::kFile, "app.txt", "the test App\n", ""}};
  jreEntries = {{ComponentEntry::kFolder, "bin", "", ""},
                {ComponentEntry::kFile, "bin/java", "#!/bin/sh\nexit 0\n", ""},
                {ComponentEntry::kFile, "release", "JAVA_VERSION=\"17\"\n", ""}};
  splashPng = pngBytes(rgbaPicture(64, 32, std::vector<uint32_t>(64 * 32, 0xff3366cc)));
}

PackageLayout PackageBuilder::layout(const std::string& workDir) const {
  PackageLayout l;
  l.runnerPath = runner;
  l.tail = tail;
  // The key is cleared in the copy; the archives are still signed as signArchives says, which
  // gives a package with signatures but no key.
  if (!tailCarriesKey) l.tail.publicKeyHex.clear();
  if (!jreName.empty()) l.params.emplace_back("jre_name", jreName);
  l.params.insert(l.params.end(), params.begin(), params.end());

  l.embedded.push_back({QV_LZMA_TOOL_NAME, "", lzmaTool});
  l.embedded.push_back({"nativesplash.png", splashPng, ""});
  // An empty GU version ends the layout here, so such a package has no JRE or App archive either,
  // whatever their versions are.
  if (tail.guVersion.empty()) return l;

  std::vector<ComponentEntry> gu = {{ComponentEntry::kFile, "gu.jar", "", guJar}};
  if (withLaunchFile) gu.push_back({ComponentEntry::kFile, "QuolvaneLaunch", encodeLaunchFile(launch), ""});
  gu.insert(gu.end(), guExtra.begin(), guExtra.end());
  std::string guArchive = workDir + "/gu.p2.l2";
  writeComponentArchive(gu, signArchives, guDamage, guArchive);
  l.embedded.push_back({"Quolvane-Quolvane-" + tail.guVersion + "-archive.p2.l2", "", guArchive});
  l.embedded.push_back({"Quolvane-Quolvane-version.txt", tail.guVersion, ""});

  if (!tail.jreVersion.empty()) {
    std::string jreArchive;
    bool runtime = jre != JreContent::kCustom;
    // The cached copy is signed and undamaged, so it serves just that kind of request; a runtime
    // wanted in another state is compressed anew in workDir.
    if (runtime && signArchives && jreDamage == Damage::kNone) {
      jreArchive = cachedTestRuntimeArchive(jre);
    } else {
      jreArchive = workDir + "/jre.p2.l2";
      writeComponentArchive(runtime ? testRuntimeEntries(jre) : jreEntries, signArchives, jreDamage, jreArchive);
    }
    l.embedded.push_back({"Quolvane-" + jreName + "-" + tail.jreVersion + "-archive.p2.l2", "", jreArchive});
  }
  if (!tail.appVersion.empty()) {
    std::vector<ComponentEntry> app = appEntries;
    if (appPaddingBytes > 0) app.push_back({ComponentEntry::kFile, "padding.bin", incompressible(appPaddingBytes), ""});
    std::string appArchive = workDir + "/app.p2.l2";
    writeComponentArchive(app, signArchives, appDamage, appArchive);
    l.embedded.push_back({"Quolvane-" + tail.appName + "-" + tail.appVersion + "-archive.p2.l2", "", appArchive});
    l.embedded.push_back({"Quolvane-" + tail.appName + "-version.txt", tail.appVersion, ""});
  }
  return l;
}

std::string PackageBuilder::build(const std::string& workDir, const std::string& outPath) const {
  writePackage(layout(workDir), outPath);
  return outPath;
}

// Puts the separator between entries and none after the last. The entries "a", "" and "b" become
// the five bytes a, 0, 4, 0, b; no entries give an empty string, whereas one empty entry gives the
// single byte 4.
std::string joinProperties(const std::vector<std::string>& entries) {
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) joined.push_back('\0');
    joined += entries[i].empty() ? std::string("\x04") : entries[i];
  }
  return joined;
}
