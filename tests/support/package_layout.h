#pragma once
// The byte layout of a packaged runner: the runner executable, the wrapper
// tail (tail marker, eleven string fields, the embedded files as plain file
// entries) and the Params block in its fixed area, closed by the reversed
// Params marker. Also the small files the Java side and the packaging side
// leave in an install: the launch file, the JRE LSO file, JreNameOverride.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Text followed by its 0 byte.
std::string stringField(std::string_view text);
/// Decimal text followed by its 0 byte.
std::string intField(long value);

/// The eleven tail fields, in file order.
struct TailSpec {
  std::string appName = "TestApp";
  std::string appVersion;
  std::string jreVersion;
  std::string guVersion;
  std::string minSplashMs = "1000";
  std::string publicKeyHex;
  std::string canOverrideSplash = "0";
  std::string installType = "perm_user";
  std::string silentParameter = "-silent";
  std::string requiredJavaVersion = "11";
  std::string updateUrl;
};

/// One embedded file: a type 0 entry whose data come from memory or a file.
struct EmbeddedFile {
  std::string entryPath;
  std::string data;
  /// When set, the data are this file's bytes instead of `data`.
  std::string sourceFile;
};

struct PackageLayout {
  std::string runnerPath;
  TailSpec tail;
  /// In tail order; the runner reads them one after another.
  std::vector<EmbeddedFile> embedded;
  std::vector<std::pair<std::string, std::string>> params;
};

/// Bytes between the Params marker and the reversed marker that ends a package.
constexpr long kParamsAreaSize = 204800;

/// Writes the package (mode 0755). Fails the current test when the Params do
/// not fit their area or when the bytes before a marker could begin it.
void writePackage(const PackageLayout& layout, const std::string& outPath);

/// The parts of a package for an application bundle, where they lie apart:
/// the runner with the tail (marker first) and/or the Params block appended;
/// the tail alone, with or without its marker; the Params block alone, after
/// `before` (bytes the runner must skip, such as a property-list text).
void writeExecutable(const PackageLayout& layout, const std::string& outPath, bool withTail, bool withParams);
void writeTailFile(const PackageLayout& layout, const std::string& outPath, bool withMarker);
void writeParamsFile(const PackageLayout& layout, const std::string& outPath, std::string_view before);

/// Launch file "QuolvaneLaunch"; fields after the version's last are left out.
struct LaunchFile {
  int version = 6;
  std::string mainClass = "qvtest.RecordingGu";
  std::string classOnUpdate = "qvtest.RecordingGu";
  std::string appName = "TestApp";
  std::string osIcns = "app.icns";
  bool urlRequired = false;
  int jvmMem = 0;
  int jvmStack = 0;
  std::vector<std::string> classpath = {"gu.jar"};
  std::vector<std::string> extraArgs;
  std::string compatibilityClass = "qvtest.CompatibilityCheck";
  std::string postInstallClass = "qvtest.PostInstall";
  std::string preUninstallClass = "qvtest.PreUninstall";
  std::vector<std::string> appJvmOptions;
  bool mustFork = false;
};
std::string encodeLaunchFile(const LaunchFile& launch);

/// JRE-LastSuccessfulOptions-<JRE folder>: a count and one JVM option each.
std::string encodeLsoFile(const std::vector<std::string>& options);
/// JreNameOverride: one string field.
std::string encodeJreNameOverride(std::string_view name);

/// Quolvane-<name>-<version>-complete.
std::string appFolderName(std::string_view name, std::string_view version);
