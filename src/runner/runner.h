#pragma once
// The runner: a native program with a payload appended (the wrapper tail and
// the Params block) that installs the updater (GU), a JRE and the App into
// app folders of its master folder and starts the GU's JVM.
//
// Executables (in <build>/bin):
//   bin/runner            - non-elevating build: when the first temp folder
//                           cannot be created the run ends with exit status 1.
//   bin/runner-elevating  - the build that re-runs itself through a graphical
//                           elevation utility for a prepare-only install,
//                           then again as the user.
//
// Flow of a run (every path ends in exitRun):
//   main -> run -> extractWrapperTail:
//     1. splash init; Params block (each Param -> handleParam); tail fields
//     2. start-up configuration: update URL, silent flag, static properties,
//        public key, shared dir, master folder, log file, JreNameOverride
//     3. install decision (decideInstall): run without extraction, or
//        extraction: LZMA tool + splash PNG + GU into a temp folder -> GU app
//        folder; splash shown; JRE stage (runJreStage); App stage
//     4. newest GU picked again; launchApp (QuolvaneLaunch -> java command
//        line, launch properties file) -> exit 0
//   A last argument "QVPREPARE_FOR_LAUNCH_ONLY" makes a prepare-only run:
//   install, show nothing, launch nothing.
//
// Exit statuses: 0 launch attempted / prepare-only done, 1 failure, 99 launch
// properties file not writable, 101 (archive code) unpack200 produced nothing.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/p2archive.h"
#include "support/props.h"

/// The argument vector given to main.
extern int gArgc;
extern char** gArgv;

/// The argument that marks the elevated prepare-only run.
inline constexpr const char* kPrepareOnlyArgument = "QVPREPARE_FOR_LAUNCH_ONLY";

/// The eleven fields of the wrapper tail, in file order.
struct TailFields {
  std::string appName;
  std::string appVersion;
  std::string jreVersion;
  std::string guVersion;
  std::string minSplashMs;
  std::string publicKeyHex;
  std::string canOverrideSplash;
  std::string installType;
  std::string silentParameter;
  std::string requiredJavaVersion;
  /// Carries a final '/' once the start-up configuration has run (unless "D"
  /// or empty).
  std::string updateUrl;
};

/// Everything one run knows; filled stage by stage and kept until the exit.
struct RunContext {
  // Command line.
  std::string programPath;
  std::string absolutePath;
  /// The arguments after the program name (the prepare-only marker included).
  std::vector<std::string> args;
  int fullArgc = 0;
  char** fullArgv = nullptr;
  bool prepareOnly = false;

  // Params block and tail.
  PropsBuffer props;
  TailFields tail;
  std::optional<std::string> dynamicUpdateUrl;
  std::string updateBaseUrl;
  bool silent = false;
  bool autotest = false;
  bool matchVersions = false;
  /// The last force_spawn Param was exactly "true" (read by the macOS launch).
  bool forceSpawn = false;
  std::optional<std::vector<unsigned char>> splashImage;
  std::string jreName;
  ArchiveKey key;
  bool hasGu = false;

  // Install layout.
  std::string sharedDir;
  std::string masterFolder;
  /// Empty when the install is this run's to write (its owner, or no install
  /// yet). Otherwise (an all-users install started by another user) the
  /// user's own folder, mode 0700, for the log file and the launch
  /// properties file: <home>/.Quolvane/Quolvane-<App Name>/QVUserLaunch.
  std::string privateFolder;

  /// The tail stream, standing on the next embedded file.
  FILE* tailStream = nullptr;

  // Extraction.
  std::string guAppFolder;
  std::string lzmaPath;
  /// bin/unpack200 of the JRE app folder once the JRE stage has finished.
  std::string jreUnpack200;
};

/// Ends the process; every exit of a run goes through here.
[[noreturn]] void exitRun(int status);

/// Ends the run with exit status 1 when this is a run as root and another
/// user could have changed the program (mayRunAsRoot).
void requireTrustedProgram(const std::string& program);

/// requireTrustedProgram for a program of a Java home, its bin and lib
/// trees included (mayRunJavaAsRoot).
void requireTrustedJava(const std::string& java);

/// The thread-style entry that main calls; never returns.
void* run(void* ignored);

/// The whole run; never returns. Each platform has its own form, which
/// finds the Params block and the wrapper tail where its packages keep them.
[[noreturn]] void extractWrapperTail(const char* programPath, int count, char** arguments, int fullCount,
                                     char** fullVector, bool prepareOnly);

// The steps every platform's extractWrapperTail shares, in the order it
// calls them.

/// The run's context from the arguments, the splash's init, the absolute
/// path and the first log lines.
RunContext& beginRun(const char* programPath, int count, char** arguments, int fullCount, char** fullVector,
                     bool prepareOnly);

/// Scans the stream from where it stands for the Params marker (none: exit
/// 1), reads the Params, and opens the section "Extracting wrapper tail".
void readParamsBlock(RunContext& context, FILE* stream);

/// Scans the stream from where it stands for the tail marker; false (after
/// the scan's own line) when there is none.
bool findTailMarker(FILE* stream);

/// Reads the eleven tail fields from the stream standing on the first one,
/// keeps the stream for the embedded files, and runs the rest; never returns.
[[noreturn]] void runFromTail(RunContext& context, FILE* stream);

/// The program path itself when absolute, else the working folder, '/' and
/// the path (no search, no resolution of links, "." or "..").
std::string getAbsoluteExePath(const std::string& programPath);

/// True when the last element of the vector equals the prepare-only marker.
bool isPrepareOnlyRun(int argc, char** argv);
