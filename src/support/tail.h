#pragma once
// The fields at the head of a wrapper tail, which the runner and the launcher
// both read, and the JreNameOverride side file both consult.

#include <cstdio>
#include <optional>
#include <string>

/// The fields of the wrapper tail, in file order. The launcher's tail has no
/// Required Java Version.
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
  /// In the runner, carries a final '/' once the start-up configuration has
  /// run (unless "D" or empty).
  std::string updateUrl;
};

enum class TailKind { Runner, Launcher };

/// Reads the fields from the stream standing on the first one: eleven for
/// the runner, ten (no Required Java Version) for the launcher.
void readTailFields(FILE* stream, TailKind kind, TailFields& tail);

/// Calls visit(label, value) for each field of that kind, in file order.
template <typename Visit>
void forEachTailField(const TailFields& tail, TailKind kind, Visit visit) {
  visit("App Name", tail.appName);
  visit("App Version", tail.appVersion);
  visit("JRE Version", tail.jreVersion);
  visit("GU Version", tail.guVersion);
  visit("Min Splash MS", tail.minSplashMs);
  visit("Signature Public Key", tail.publicKeyHex);
  visit("Can Override Splash", tail.canOverrideSplash);
  visit("Install Type", tail.installType);
  visit("Silent Parameter", tail.silentParameter);
  if (kind == TailKind::Runner) visit("Required Java Version", tail.requiredJavaVersion);
  visit("Update URL", tail.updateUrl);
}

/// A name that stays inside the folder it is joined to.
bool isPlainFileName(const std::string& name);

/// The text of <master>/QVApps/JreNameOverride; none when the file does not
/// open. `openedLine`, when given, is logged once the file is open.
std::optional<std::string> readJreNameOverride(const std::string& masterFolder, const char* openedLine = nullptr);
