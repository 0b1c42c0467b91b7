#include "runner/runner.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "runner/elevation_relaunch.h"
#include "runner/extractor.h"
#include "runner/startup.h"
#include "splash/splash.h"
#include "support/log.h"
#include "support/streamutils.h"

namespace {

constexpr size_t kLoggedParamLength = 100;
constexpr size_t kParamNameSize = 1024;
constexpr size_t kParamValueSize = 200000;

constexpr const char* kSystemPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

const char* const kPlusLine = "++++++++++++++++++++++++++++++++++++++++++++++++\n";

// Lives until the exit: the online stage and the elevation read it late.
RunContext theRun;

void beginRun(RunContext& context) {
  context.prepareOnly = isPrepareOnlyRun(context.argc, context.argv);
  init();
  if (context.prepareOnly) {
    // An elevation utility may keep the user's environment (gksudo -k does):
    // the root run's `which` queries must not search the user's folders.
    // Every PATH entry goes, since a shell takes the last of several.
    unsetenv("PATH");
    setenv("PATH", kSystemPath, 1);
    logMessage("[Extractor] PATH of the elevated run is %s\n", kSystemPath);
    keepElevatedRunEnvironment();
  }
  context.absolutePath = runnerFilePath(context);
  logMessage("[Extractor] The absolute wrapper path is %s\n", context.absolutePath.c_str());
  logMessage("[Extractor] The executable name is %s\n", context.programName());
}

void readParams(RunContext& context, FILE* stream) {
  logMessage("[Extractor] Found Params marker. Extracting now...\n");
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
    handleParam(context, name, value);
    // A block cut short has no more pairs to give.
    if (feof(stream)) break;
  }
  logEndSection("Processing dynamic properties\n");
  if (context.prepareOnly) {
    logMessage(
        "[Extractor] This is an elevated run purely to prepare an installation. Will not show UI or launch an app\n");
  }
  logMessage("\n");
  logStartSection("Extracting wrapper tail\n");
}

void readTail(RunContext& context, FILE* stream) {
  readTailFields(stream, TailKind::Runner, context.tail);
  if (!context.tail.requiredJavaVersion.empty()) {
    logMessage("[Extractor] Required Java version %s\n", context.tail.requiredJavaVersion.c_str());
  }
  // It names the master folder and the App's folders.
  if (!isPlainFileName(context.tail.appName)) {
    logError("The wrapper tail's App Name '%s' is not a plain file name\n", context.tail.appName.c_str());
    exitRun(1);
  }
  context.tailStream = stream;
}

}  // namespace

void setRunArguments(int argc, char** argv) {
  theRun.argc = argc;
  theRun.argv = argv;
}

void* run(void*) {
  // Nothing this run or the programs it starts create may be writable by
  // group or others, whatever umask the run was started with.
  umask(umask(0) | 022);
  puts("Extracting wrapper tail...");
  fflush(stdout);
  extractWrapperTail(theRun);
}

void extractWrapperTail(RunContext& context) {
  beginRun(context);
  FILE* params = openParamsBlock(context);
  readParams(context, params);
  readTail(context, openWrapperTail(context, params));
  applyTailSettings(context);
  LaunchChoice choice = installIfNeeded(context);
  launchGu(context, choice);
  exitRun(0);
}
