#pragma once
// The install decision and the extraction of the GU and the App.

#include <functional>
#include <optional>

#include "runner/embedded_files.h"
#include "runner/launch.h"
#include "runner/run_context.h"

/// Why the decision went the way it did; each reason has its own log line.
enum class InstallReason {
  NoGuOrJreInstalled,
  OurGuNewer,
  InstalledGuCurrent,
  NoAppInstalled,
  OurAppNewer,
  InstalledAppCurrent,
};

struct InstallDecision {
  bool extract = false;
  InstallReason reason = InstallReason::NoGuOrJreInstalled;
};

/// What the decision looks at. The newest App is looked up only when the
/// decision needs it (the look-up logs), hence a function.
struct InstallFacts {
  bool guAndJreInstalled = false;
  bool hasGu = false;
  long tailGu = 0;
  long installedGu = 0;
  bool appEmbedded = false;
  long tailApp = 0;
  /// The newest installed App's version, none when there is no App folder.
  std::function<std::optional<long>()> installedApp;
};

InstallDecision decideInstall(const InstallFacts& facts);

/// What the launch starts: the newest GU app folder, and after an extraction
/// the verpatch path beside the GU.
struct LaunchChoice {
  std::string guFolderName;
  std::optional<std::string> verpatchPath;
};

/// The install decision and, when it says so, the extraction (the elevation
/// road never returns). The tail stream is closed on return.
LaunchChoice installIfNeeded(RunContext& context);

/// Launches the chosen GU, or in a prepare-only run only makes its java copy.
void launchGu(const RunContext& context, const LaunchChoice& choice);

/// Extracts the embedded files `first` to `last` (kEmbeddedFiles order; the
/// stream stands on `first`) into the destination. A failed entry, or one
/// the stream no longer holds, ends the run with exit status 1.
void extractEmbeddedFiles(RunContext& context, EmbeddedFile first, EmbeddedFile last, const char* lzmaTool,
                          const char* unpack200, const std::string& destination);

/// The one embedded file the stream stands on.
void extractEmbeddedFile(RunContext& context, EmbeddedFile file, const char* lzmaTool, const char* unpack200,
                         const std::string& destination);

/// The launch parameters of this run for the GU folder chosen.
LaunchParams makeLaunchParams(const RunContext& context, const std::string& guFolderName,
                              const std::optional<std::string>& verpatchPath);

/// "lzma64", or "lzma32" in 32-bit builds.
const char* lzmaToolName();
