#pragma once
// Runs packages inside a Sandbox (home folder and /opt are temp folders) and
// reads back what the install left: the master folder, its app folders and
// log files, and what the recording test GU saw.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"

/// What the recording GU wrote: its JVM's command line and environment and a copy of the
/// launch properties file it was given.
struct GuRecord {
  bool present = false;
  std::vector<std::string> argv;
  /// The JVM's environment, "NAME=value" each.
  std::vector<std::string> environment;
  std::string properties;
};

class PackageSandbox {
 public:
  explicit PackageSandbox(std::string appName = "TestApp");

  Sandbox& sandbox() { return sandbox_; }
  /// A folder for package files and records (outside the sandbox's home).
  std::string work(const std::string& relative) const { return work_.sub(relative); }

  /// The master folder as the runner sees it (inside) and as the test reaches
  /// it (outside); the same for /opt installs.
  std::string masterInside(bool perUser = true) const;
  std::string master(bool perUser = true) const;

  /// Runs the package with the arguments; DISPLAY is unset unless `display`
  /// is given. The recording GU writes to a fresh record each run.
  ProcessResult run(const std::string& package, const std::vector<std::string>& args = {},
                    const std::string& display = "", std::vector<std::string> extraEnv = {});

  /// Runs inside the namespace right before each package run (mounts of a
  /// test's own); a non-zero result fails the start.
  std::function<int()> beforeRun;

  /// The record of the last run's GU (waits a little for it to appear).
  GuRecord record(int timeoutMs = 20000) const;

  /// The environment a run gets (without DISPLAY), with extra entries (which
  /// replace those of the same name).
  std::vector<std::string> environment(const std::string& display, const std::vector<std::string>& extraEnv) const;
  std::string recordBase() const { return work_.sub("record-" + std::to_string(runs_)); }

 private:
  std::string appName_;
  TempDir work_;
  Sandbox sandbox_;
  int runs_ = 0;
};

/// Entries of a folder whose names begin with prefix.
std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix);

/// Splits text at 0 bytes (a final 0 byte ends the last part).
std::vector<std::string> splitAtNul(const std::string& text);

/// Whether the text's lines occur in other's lines in the same order.
bool linesAppearInOrder(const std::string& text, const std::string& other);

/// Every regular file below root, as paths relative to it, sorted.
std::vector<std::string> filesBelow(const std::string& root);

/// A package as a download cut short would leave it: its Params block moved
/// before the tail, and the tail ending `offset` bytes after where `text`
/// first appears in it (an embedded file's name, say). Empty, with a test
/// failure, when the package lacks a marker or the text.
std::string packageCutInTail(const std::string& package, const std::string& text, long offset);
