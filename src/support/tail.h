#pragma once
// The fields at the head of a wrapper tail, which the runner and the launcher
// both read, and the JreNameOverride side file both consult.

#include <cstddef>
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

/// One field of the tail: its label, where it goes, and the room its reader
/// gives it.
struct TailField {
  const char* label;
  std::string TailFields::*member;
  size_t size;
  /// Only the runner's tail has it.
  bool runnerOnly = false;
};

/// The fields in file order, the Required Java Version included.
extern const TailField kTailFields[11];

/// Reads the fields from the stream standing on the first one: eleven for
/// the runner, ten (no Required Java Version) for the launcher.
void readTailFields(FILE* stream, TailKind kind, TailFields& tail);

/// Calls visit(label, value) for each field of that kind, in file order.
template <typename Visit>
void forEachTailField(const TailFields& tail, TailKind kind, Visit visit) {
  for (const TailField& field : kTailFields) {
    if (!field.runnerOnly || kind == TailKind::Runner) visit(field.label, tail.*field.member);
  }
}

/// A name that stays inside the folder it is joined to.
bool isPlainFileName(const std::string& name);

/// The text of <master>/QVApps/JreNameOverride; none when the file does not
/// open. `openedLine`, when given, is logged once the file is open.
std::optional<std::string> readJreNameOverride(const std::string& masterFolder, const char* openedLine = nullptr);
