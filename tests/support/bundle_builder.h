#pragma once
// Builds macOS application bundles around bin/macrunner for whole runs:
// <name>.app/Contents/MacOS/<name> (the runner, carrying the wrapper tail
// unless the tail goes into Resources/Tail), Contents/Resources with the
// Params block in AppParams.excludefromsigning and/or
// params.lproj/locversion.plist, and elev_mac (the elevation stand-in,
// setuid root). The package itself (tail fields, archives, Params) is a
// PackageBuilder's, whose JRE is the test runtime in JRE bundle layout.

#include <string>

#include "tests/support/package_builder.h"

enum class ParamsPlace { kAppParams, kLocversion, kBoth, kNone };
enum class TailPlace {
  kExecutable,
  kTailFile,
  /// Both: the executable's must win.
  kExecutableAndTailFile,
};

struct BundleBuilder {
  BundleBuilder();

  PackageBuilder package;
  std::string executableName = "TestApp";
  ParamsPlace params = ParamsPlace::kAppParams;
  TailPlace tail = TailPlace::kExecutable;
  /// Bytes in front of the Params marker in the Params file(s).
  std::string paramsPrefix;
  /// Params appended to the executable as well (the runner must ignore them);
  /// these are the ones written there.
  bool paramsInExecutable = false;
  std::vector<std::pair<std::string, std::string>> executableParams;
  /// Resources/Tail begins with the tail marker (a mistake the runner does
  /// not forgive).
  bool tailFileWithMarker = false;
  bool withElevMac = true;

  /// Writes <parent>/<executableName>.app and returns the executable's path.
  std::string build(const std::string& workDir, const std::string& parent) const;
};

/// <bundle>/Contents/Resources of the executable's path.
std::string bundleResources(const std::string& executable);
