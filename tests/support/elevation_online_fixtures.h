#pragma once
// Fixtures of the runner's online and elevation runs: a real HTTP server on
// 127.0.0.1 for the update server's files, a private PATH folder, the
// elevation utility stand-ins and a system-style Java home.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/package_builder.h"
#include "tests/support/package_run.h"
#include "tests/support/temp_dir.h"

/// A folder to be a run's whole PATH: it holds `which` and `sh` (the runner
/// runs its queries through them) and whatever a test adds.
class PrivateBin {
 public:
  PrivateBin();
  const std::string& path() const { return dir_.path(); }
  /// "PATH=<folder>".
  std::string pathVariable() const { return "PATH=" + dir_.path(); }
  void link(const std::string& name, const std::string& target) const;
  /// The elevation stand-in as `name`, owned by root with the setuid bit.
  void addElevationStandIn(const std::string& name) const;

 private:
  TempDir dir_{"qvbin"};
};

/// The signed, LZMA-wrapped archive of the test runtime, as the update
/// server publishes it (cached per build tree).
std::string testRuntimeArchive(const std::string& workDir);

/// A copy of the test runtime at home with bin/unpack200 (the stand-in), as
/// a Java installed on the system.
void makeSystemJavaHome(const std::string& home);

/// The lines of text that contain needle.
std::vector<std::string> linesContaining(const std::string& text, const std::string& needle);

/// What a run printed without the log prefixes ("+<ms> "), so that lines
/// can be compared as the code writes them.
std::string withoutLogPrefixes(const std::string& output);

/// Whether the text holds the line exactly.
bool hasLine(const std::string& text, const std::string& line);

/// The elevating runner started by a throwaway user for an install for all
/// users. The user cannot create folders in /opt (owned by root, mode 0755),
/// so the runner re-runs itself through an elevation utility: stand-ins on a
/// private PATH, setuid-root copies of one program that record their argument
/// vector and run the command as root, as the real ones do after the password
/// prompt. The root run installs into /opt and, being prepare-only, launches
/// nothing; the relaunch as the user finds the install and launches the
/// recording GU.
struct ElevatedRun {
  static constexpr uid_t kUserId = 41234;

  PackageSandbox box;
  PackageBuilder builder;
  PrivateBin bin;
  /// The installing user; runs go as this user unless a test switches.
  SandboxUser user;
  std::vector<std::string> env;
  std::string package;

  ElevatedRun();
  /// Builds the package (again) and runs it.
  ProcessResult run(const std::vector<std::string>& args);
  /// The elevation stand-ins' argument vectors, one per call.
  std::vector<std::vector<std::string>> elevations() const;
  /// The which queries of the user's runs, one a line.
  std::string whichQueries() const;
};

/// The value of the key in a launch properties file's text; "(none)" when
/// the key is missing.
std::string propertyValue(const std::string& properties, const std::string& key);

/// The private elevation folder (/tmp/QuolvaneElevation-XXXXXX) the path
/// lies in; empty when it lies in none.
std::string elevationFolderOf(const std::string& path);

/// The value of the key in a launch properties file's text; "(none)" when
/// the key is missing.
std::string propertyValue(const std::string& properties, const std::string& key);

/// The private elevation folders that a run's output names, each once.
std::vector<std::string> elevationFoldersIn(const std::string& output);

/// Where a run of `user` that does not own the all-users install of the App
/// TestApp puts its log and launch properties files.
std::string privateLaunchFolder(const SandboxUser& user);
