#pragma once
// A sandbox holding a launcher program with its tail, and the master folder
// the tail points at, for running the launcher as a child process.

#include <string>
#include <vector>

#include "tests/fixtures/process.h"
#include "tests/fixtures/sandbox.h"

/// The ten launcher tail fields with the given App Name and Install Type.
std::vector<std::string> launcherTailFields(const std::string& appName, const std::string& installType);

class LauncherSandbox {
 public:
  explicit LauncherSandbox(const std::string& installType = "perm_user", const std::string& appName = "QvApp");

  Sandbox& sandbox() { return sandbox_; }
  /// The launcher copy carrying the tail (same path inside and outside).
  const std::string& program() const { return program_; }
  /// The master folder as the launcher sees it, and where it lies outside.
  const std::string& masterInside() const { return masterInside_; }
  const std::string& masterOutside() const { return masterOutside_; }

  /// Replaces the launcher copy with one carrying these tail fields.
  void writeTail(const std::vector<std::string>& fields);
  /// An app folder Quolvane-<name>-<version>-complete that is `jre` (a link).
  void installJre(const std::string& name, const std::string& version, const std::string& jre);
  /// An app folder of that name made as an empty folder; returns its outside path.
  std::string makeJreFolder(const std::string& name, const std::string& version);
  /// QVApps/JreNameOverride holding one string field.
  void writeJreNameOverride(const std::string& text);

  /// Runs the launcher copy with these arguments.
  ProcessResult launch(const std::vector<std::string>& arguments, RunOptions options = {}) const;

 private:
  Sandbox sandbox_;
  std::string program_;
  std::string masterInside_;
  std::string masterOutside_;
};

/// The messages of the log lines in a program's output, without their
/// "+<ms> " prefix; other lines unchanged.
std::vector<std::string> logMessages(const std::string& output);

/// Position of the first message equal to `message`, -1 when there is none.
int messageIndex(const std::vector<std::string>& messages, const std::string& message);

/// The classes compiled for these tests: "main", "first" or "second".
std::string testClasses(const std::string& set);
