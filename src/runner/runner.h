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
// A run (main -> run -> extractWrapperTail, runner.cc) reads top to bottom:
//   1. splash init; the payload opened (the platform form says where its
//      Params block and tail lie); Params (each Param -> handleParam); tail
//   2. start-up configuration (applyTailSettings): update URL, silent flag,
//      static properties, public key, shared dir, master folder, log file,
//      JreNameOverride
//   3. install decision and extraction (installIfNeeded): LZMA tool + splash
//      PNG + GU into a temp folder -> GU app folder; splash shown; JRE stage
//      (runJreStage); App stage. The elevation road ends the run there.
//   4. launchGu (QuolvaneLaunch -> java command line, launch properties
//      file), then exit 0
//   A last argument "QVPREPARE_FOR_LAUNCH_ONLY" makes a prepare-only run:
//   install, show nothing, launch nothing.
//
// Exit statuses: 0 launch attempted / prepare-only done, 1 failure, 99 launch
// properties file not writable, 101 (archive code) unpack200 produced nothing;
// a run that elevated ends with its relaunch's status.

#include <cstdio>
#include <string>

#include "runner/run_context.h"

/// Keeps main's argument vector for run.
void setRunArguments(int argc, char** argv);

/// The thread-style entry that main calls; never returns.
void* run(void* ignored);

/// The whole run; never returns.
[[noreturn]] void extractWrapperTail(RunContext& context);

// What each platform's form (runner_linux.cc, runner_mac.cc) supplies to the
// run: where its payload lies.

/// The runner's own file as the run names it ("The absolute wrapper path",
/// launched_from_dynprops).
std::string runnerFilePath(const RunContext& context);

/// A stream standing right after the Params marker; ends the run with 1
/// (after its line) when there is none.
FILE* openParamsBlock(RunContext& context);

/// The stream standing on the first tail field, after "Found tail marker"
/// where the tail has a marker; ends the run with 1 (after its line) when
/// there is none. Takes the stream of openParamsBlock.
FILE* openWrapperTail(RunContext& context, FILE* paramsStream);
