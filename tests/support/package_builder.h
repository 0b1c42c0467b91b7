#pragma once
// Builds whole packages for end-to-end runs: the runner of this build tree
// with a wrapper tail carrying a real LZMA tool, a splash PNG, a GU archive
// (the recording test GU and its launch file), the jlinked test runtime as
// the JRE archive and a small App archive, each signed and LZMA-wrapped, plus
// the Params block.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/package_archives.h"
#include "tests/support/package_layout.h"
#include "tests/support/p2_writer.h"

/// Programs and inputs of this build tree.
std::string runnerProgram();
std::string elevatingRunnerProgram();
/// bin/macrunner (built where GNUstep or the Mac frameworks are found).
std::string macrunnerProgram();
std::string testGuJar();

enum class JreContent {
  /// The jlinked runtime of QV_TEST_JRE with bin/unpack200 (the stand-in) and
  /// one Pack200 entry; built once per build tree, since compressing it
  /// takes many seconds.
  kTestRuntime,
  /// The same runtime in the layout of a macOS JRE bundle: everything under
  /// Contents/Home, its JVM library also as lib/server/libjvm.dylib, a
  /// stand-in lib/libnpjp2.dylib, Contents/Info.plist, a placeholder
  /// Contents/MacOS/JavaAppletPlugin and a hidden file in Contents/Home.
  kTestRuntimeBundle,
  /// The entries of `jreEntries` (by default a few small files, for runs
  /// that end before java is needed).
  kCustom,
};

struct PackageBuilder {
  PackageBuilder();

  std::string runner = runnerProgram();
  TailSpec tail;
  /// The jre_name Param (left out when empty), placed first.
  std::string jreName = "Linux64JRE";
  /// Further Params, in order after jre_name.
  std::vector<std::pair<std::string, std::string>> params;

  LaunchFile launch;
  bool withLaunchFile = true;
  /// The GU's jar, stored as "gu.jar" (the launch file's class path).
  std::string guJar = testGuJar();
  /// More entries for the GU archive (after the jar and the launch file).
  std::vector<ComponentEntry> guExtra;
  JreContent jre = JreContent::kTestRuntime;
  std::vector<ComponentEntry> jreEntries;
  std::vector<ComponentEntry> appEntries;
  std::string splashPng;
  std::string lzmaTool = kLzmaAlonePath;

  /// The key the archives are signed with, and whether the tail carries it.
  bool signArchives = true;
  bool tailCarriesKey = true;
  Damage guDamage = Damage::kNone;
  Damage jreDamage = Damage::kNone;
  Damage appDamage = Damage::kNone;

  /// Extra bytes of incompressible data in the App archive (payload size).
  long appPaddingBytes = 0;

  /// The layout, with the component archives written into workDir.
  PackageLayout layout(const std::string& workDir) const;
  /// layout() and writePackage(); returns outPath.
  std::string build(const std::string& workDir, const std::string& outPath) const;
};

/// The entries of the runtime archive of that content (the test runtime in
/// either layout).
std::vector<ComponentEntry> testRuntimeEntries(JreContent content);

/// The signed, wrapped archive of the test runtime in either layout, made
/// once per build tree.
std::string cachedTestRuntimeArchive(JreContent content);

/// The launch properties a launch writes, as the list the runner builds:
/// entries separated by 0 bytes, an empty entry as 0x04, no final 0 byte.
std::string joinProperties(const std::vector<std::string>& entries);
