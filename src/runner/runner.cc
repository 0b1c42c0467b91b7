#include "runner/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/extractor.h"
#include "runner/startup.h"
#include "splash/splash.h"
#include "support/log.h"
#include "support/markers.h"
#include "support/root_trust.h"
#include "support/streamutils.h"

int gArgc = 0;
char** gArgv = nullptr;

namespace {

// Longest value logged whole: 100 characters print in full, while 101 print as the first 99
// followed by "...".
constexpr size_t kLoggedParamLength = 100;
constexpr size_t kParamNameSize = 1024;
constexpr size_t kParamValueSize = 200000;
constexpr size_t kFieldSize = 1024;
constexpr size_t kPublicKeyFieldSize = 8192;
constexpr size_t kUpdateUrlFieldSize = 5000;

constexpr const char* kSystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

const char* const kPlusLine = "++++++++++++++++++++++++++++++++++++++++++++++++\n";

// Reads the pair count, then name and value alternately, passing each pair to handleParam in file
// order. A count of zero or less reads no pairs.
void readParams(RunContext& context, FILE* stream) {
  long count = readInt(stream, "Params Count");
  logMessage("\n");
  logMessage("%s", kPlusLine);
  logMessage("+++ Processing %d dynamic properties\n", static_cast<int>(count));
  logMessage("%s", kPlusLine);
  for (long i = 0; i < count; ++i) {
    std::string name = readString(stream, "Param Name", kParamNameSize);
    std::string value = readString(stream, "Param Value", kParamValueSize);
    if (value.size() <= kLoggedParamLength) {
      logMessage("[DynProps] Dynamic Param %d: %s=[%s]\n", static_cast<int>(i), name.c_str(), value.c_str());
    } else {
      logMessage("[DynProps] Dynamic Param %d: %s=[%s...]\n", static_cast<int>(i), name.c_str(),
                 value.substr(0, kLoggedParamLength - 1).c_str());
    }
    // Gets the full value, since the cut above affects only the log line. It runs before the
    // end-of-file test, so the pair during which the stream ended is still handled.
    handleParam(context, name, value);
    // A block cut short has no more pairs to give.
    if (feof(stream)) break;
  }
  logEndSection("Processing dynamic properties\n");
}

// The fields carry no tags in the stream, so the order of these calls is the format: swapping two
// of them would put each text into the other's field.
void readTailFields(TailFields& tail, FILE* stream) {
  tail.appName = readString(stream, "App Name", kFieldSize);
  tail.appVersion = readString(stream, "App Version", kFieldSize);
  tail.jreVersion = readString(stream, "JRE Version", kFieldSize);
  tail.guVersion = readString(stream, "GU Version", kFieldSize);
  tail.minSplashMs = readString(stream, "Min Splash MS", kFieldSize);
  tail.publicKeyHex = readString(stream, "Signature Public Key", kPublicKeyFieldSize);
  tail.canOverrideSplash = readString(stream, "Can Override Splash", kFieldSize);
  tail.installType = readString(stream, "Install Type", kFieldSize);
  tail.silentParameter = readString(stream, "Silent Parameter", kFieldSize);
  tail.requiredJavaVersion = readString(stream, "Required Java Version", kFieldSize);
  tail.updateUrl = readString(stream, "Update URL", kUpdateUrlFieldSize);
}

}  // namespace

void exitRun(int status) {
  fflush(stdout);
  exit(status);
}

void requireTrustedProgram(const std::string& program) {
  if (!mayRunAsRoot(program)) exitRun(1);
}

void requireTrustedJava(const std::string& java) {
  if (!mayRunJavaAsRoot(java)) exitRun(1);
}

// Only the last element counts, so the marker followed by another argument makes an ordinary run.
// The argc test comes first to keep an empty vector from being indexed at -1.
bool isPrepareOnlyRun(int argc, char** argv) {
  return argc > 0 && argv[argc - 1] != nullptr && strcmp(argv[argc - 1], kPrepareOnlyArgument) == 0;
}

// Joins by text alone: "bin/runner" started in "/opt" gives "/opt/bin/runner". The working folder
// "/" already ends in a slash, so no second one is added.
std::string getAbsoluteExePath(const std::string& programPath) {
  if (!programPath.empty() && programPath[0] == '/') return programPath;
  char* folder = getcwd(nullptr, 0);
  // Without a readable working folder the relative path is all there is.
  if (folder == nullptr) return programPath;
  std::string path = folder;
  free(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + programPath;
}

// The umask can only be read by setting it, hence the nested call: the inner one returns the old
// mask and leaves 0 for a moment, the outer one sets the old bits plus 022. For example 002
// becomes 022, and 077 stays 077.
void* run(void*) {
  // Nothing this run or the programs it starts create may be writable by
  // group or others, whatever umask the run was started with.
  umask(umask(0) | 022);
  bool prepareOnly = isPrepareOnlyRun(gArgc, gArgv);
  puts("Extracting wrapper tail...");
  fflush(stdout);
  extractWrapperTail(gArgv[0], gArgc - 1, gArgv + 1, gArgc, gArgv, prepareOnly);
}

RunContext& beginRun(const char* programPath, int count, char** arguments, int fullCount, char** fullVector,
                     bool prepareOnly) {
  // Lives until the exit: the online stage and the elevation read it later.
  static RunContext context;
  context.programPath = programPath;
  // run passes gArgc - 1, which is -1 for an empty vector; the clamp turns that into an empty list
  // instead of a range ending before its start.
  context.args.assign(arguments, arguments + (count > 0 ? count : 0));
  context.fullArgc = fullCount;
  // Borrowed, not copied: the vector must outlive the context, as main's does.
  context.fullArgv = fullVector;
  context.prepareOnly = prepareOnly;

  init();
  if (prepareOnly) {
    // An elevation utility may keep the user's environment (gksudo -k does):
    // the root run's `which` queries must not search the user's folders.
    // Every PATH entry goes, since a shell takes the last of several.
    unsetenv("PATH");
    setenv("PATH", kSystemPath, 1);
    logMessage("[Extractor] PATH of the elevated run is %s\n", kSystemPath);
  }
  context.absolutePath = getAbsoluteExePath(context.programPath);
  logMessage("[Extractor] The absolute wrapper path is %s\n", context.absolutePath.c_str());
  logMessage("[Extractor] The executable name is %s\n", programPath);
  return context;
}

// Handles every Param before the tail is looked for, so handleParam cannot rely on tail fields.
// The log section opened at the end is left open for the tail steps.
void readParamsBlock(RunContext& context, FILE* stream) {
  unsigned char paramsMarker[kParamsMarkerLength];
  initParamsMarker(paramsMarker);
  if (scanToMarker(stream, paramsMarker, kParamsMarkerLength, "Params") < 0) exitRun(1);
  logMessage("[Extractor] Found Params marker. Extracting now...\n");
  readParams(context, stream);
  if (context.prepareOnly) {
    logMessage(
        "[Extractor] This is an elevated run purely to prepare an installation. Will not show UI or launch an app\n");
  }
  logMessage("\n");
  logStartSection("Extracting wrapper tail\n");
}

// Leaves the reaction to a missing marker to the caller, unlike readParamsBlock, which ends the
// run itself.
bool findTailMarker(FILE* stream) {
  std::vector<unsigned char> tailMarker = allocAndInitMarker();
  if (scanToMarker(stream, tailMarker.data(), kTailMarkerLength, "Tail") < 0) return false;
  logMessage("[Extractor] Found tail marker\n");
  return true;
}

void runFromTail(RunContext& context, FILE* stream) {
  readTailFields(context.tail, stream);
  if (!context.tail.requiredJavaVersion.empty()) {
    logMessage("[Extractor] Required Java version %s\n", context.tail.requiredJavaVersion.c_str());
  }
  // Stored once the fields are consumed, so the stream now stands just behind them, where the
  // embedded files are read from. It must stay open for the rest of the run.
  context.tailStream = stream;

  applyTailSettings(context);
  installAndLaunch(context);
}
