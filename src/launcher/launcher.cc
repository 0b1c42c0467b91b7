#include "launcher/launcher.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/jnilauncher.h"
#include "support/file.h"
#include "support/install.h"
#include "support/log.h"
#include "support/markers.h"
#include "support/paths.h"
#include "support/self.h"
#include "support/streamutils.h"
#include "support/tail.h"

// Stays empty until parseArguments meets the first argument that is neither an option nor a class
// path value; run refuses to launch while it is empty.
std::optional<std::string> clazz;
std::vector<std::string> jvmArguments;
std::vector<std::string> classPathArray;
std::vector<std::string> appArguments;
std::string jreFolder;
// Must hold at least kTailMarkerLength bytes, because extractTail passes its data with that
// length.
std::vector<unsigned char> marker;

TailFields tail;

namespace {

constexpr const char* kDefaultJreName = "Mac64JRE";
// Applies to an overridden name; the default is returned as it is.
constexpr size_t kJreNameMax = 99;
constexpr size_t kPrintedFieldMax = 99;
// The JVM runs its main thread on this stack: it needs far more than a small
// RLIMIT_STACK would give a default thread.
constexpr size_t kWorkerStackMin = 8 * 1024 * 1024;

// Matches the whole argument, so any other spelling is treated like an ordinary argument.
bool isClassPathOption(const char* argument) {
  return std::strcmp(argument, "-cp") == 0 || std::strcmp(argument, "-classpath") == 0;
}

[[noreturn]] void startWorker() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t stackSize = 0;
  pthread_attr_getstacksize(&attributes, &stackSize);
  // Raises a small default and keeps a larger one: 512 KiB becomes 8 MiB, 16 MiB stays.
  pthread_attr_setstacksize(&attributes, std::max(stackSize, kWorkerStackMin));
  pthread_t worker;
  // pthread_create returns its error number instead of setting errno, hence strerror(error) below.
  int error = pthread_create(&worker, &attributes, run, nullptr);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    logMessage("[Launcher] Could not start the launch thread: %s\n", std::strerror(error));
    exitLauncher(1);
  }
  // Keeps the main thread from returning, which would end the process under the running JVM.
  pthread_join(worker, nullptr);
  // The worker ends the process; this is never reached.
  exitLauncher(1);
}

}  // namespace

// Also called on the worker thread, through run, while the main thread is blocked in pthread_join.
void exitLauncher(int status) {
  fflush(stdout);
  fflush(stderr);
  exit(status);
}

std::vector<std::string> split(const std::string& text, char separator) {
  if (text.find(separator) == std::string::npos) return {text};
  std::vector<std::string> pieces;
  size_t start = 0;
  // Empty pieces are dropped: "a::b:" gives "a" and "b", and ":" alone gives no pieces. After the
  // last piece start becomes size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Clears earlier results first, so a second call starts afresh. For "-Xmx1g -cp a.jar:b.jar Main x
// -y" the JVM gets -Xmx1g, the class path two entries, clazz is Main, and x and -y go to the
// application: once clazz is set, a leading dash no longer marks a JVM option.
bool parseArguments(int argc, char** argv) {
  clazz.reset();
  jvmArguments.clear();
  classPathArray.clear();
  appArguments.clear();
  for (int i = 1; i < argc; i++) {
    const char* argument = argv[i];
    if (isClassPathOption(argument)) {
      if (i + 1 >= argc) return false;
      // Consumes the value along with the option; a repeated option replaces the earlier class
      // path instead of extending it.
      classPathArray = split(argv[++i], ':');
    } else if (clazz) {
      appArguments.push_back(argument);
    } else if (argument[0] == '-') {
      jvmArguments.push_back(argument);
    } else {
      clazz = argument;
    }
  }
  return true;
}

// A value of 99 bytes is printed whole; one of 100 is cut to its first 99 and followed by "...".
void printTruncated(const char* label, const char* value) {
  if (!value) {
    logMessage("[Launcher] %s = NULL", label);
  } else if (std::strlen(value) <= kPrintedFieldMax) {
    logMessage("[Launcher] %s = %s\n", label, value);
  } else {
    logMessage("[Launcher] %s = %.*s...\n", label, static_cast<int>(kPrintedFieldMax), value);
  }
}

void extractTail(const char* path) {
  File file(fopen(path, "rb"));
  if (!file) {
    logMessage("Failed to extract wrapper tail - couldn't open file %s\n", path);
    exitLauncher(1);
  }
  if (scanToMarker(file.get(), marker.data(), kTailMarkerLength, "Tail") == -1) exitLauncher(1);
  logMessage("[Launcher] Found tail marker\n");
  readTailFields(file.get(), TailKind::Launcher, tail);
  forEachTailField(tail, TailKind::Launcher,
                   [](const char* label, const std::string& value) { printTruncated(label, value.c_str()); });
}

std::string getJREName(const std::string& masterFolder) {
  std::optional<std::string> name = readJreNameOverride(masterFolder);
  if (!name) {
    logMessage("No JRE name override!\n");
    return kDefaultJreName;
  }
  if (*name == "-") {
    logMessage("Ignoring JRE name -, using Mac64JRE\n");
    return kDefaultJreName;
  }
  logMessage("JRE name overridden to %s\n", name->c_str());
  return name->substr(0, kJreNameMax);
}

// Has the signature pthread_create requires. Both paths end in exitLauncher, so no value is ever
// returned.
void* run(void*) {
  if (!clazz) {
    std::puts("[ERROR] No class specified. Exiting...");
    exitLauncher(1);
  }
  exitLauncher(launchJavaJNI(*clazz, jreFolder, jvmArguments, classPathArray, appArguments));
}

void runLauncher(int argc, char** argv) {
  marker = allocAndInitMarker();
  bool commandLineComplete = parseArguments(argc, argv);

  logMessage("----- Starting Launcher -----\n");
  for (int i = 0; i < argc; i++) logMessage("[Launcher]\t Arg[%d]=%s\n", i, argv[i]);
  if (!commandLineComplete) {
    logMessage("[Launcher] [ERROR] No class path after %s\n", argv[argc - 1]);
    exitLauncher(1);
  }

  // Its own file, whatever name, link or working folder it was started by.
  extractTail(ownExecutable());
  // It names the master folder.
  if (!isPlainFileName(tail.appName)) {
    logMessage("[Launcher] [ERROR] The launcher tail's App Name '%s' is not a plain file name\n", tail.appName.c_str());
    exitLauncher(1);
  }

  std::string sharedDir = locateSharedDirectory(tail.installType);
  if (sharedDir.empty()) exitLauncher(1);
  std::string masterFolder;
  setPath(masterFolder, sharedDir, "Quolvane-");
  masterFolder += tail.appName;
  logMessage("[Launcher] Master folder is %s\n", masterFolder.c_str());

  std::string jreName = getJREName(masterFolder);
  logMessage("[Launcher] JRE name is is %s\n", jreName.c_str());

  std::optional<std::string> jreAppFolder = pickAndAllocLatestFromMaster(masterFolder, jreName);
  if (!jreAppFolder) {
    logMessage("[Launcher] [ERROR] No JRE named %s in %s\n", jreName.c_str(), masterFolder.c_str());
    exitLauncher(1);
  }
  logMessage("[Launcher] Located existing JRE runtime = %s\n", jreAppFolder->c_str());

  setPath(jreFolder, masterFolder, *jreAppFolder);
  logMessage("[Launcher] JRE path is %s\n", jreFolder.c_str());

  startWorker();
}
