#include "tests/support/elevation_online_fixtures.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/p2_writer.h"
#include "tests/support/package_builder.h"
#include "tests/support/process.h"

PrivateBin::PrivateBin() {
  // A throwaway user runs from here too.
  chmod(dir_.path().c_str(), 0755);
  link("which", "/usr/bin/which");
  link("sh", "/bin/sh");
}

void PrivateBin::link(const std::string& name, const std::string& target) const {
  if (symlink(target.c_str(), dir_.sub(name).c_str()) != 0) ADD_FAILURE() << "symlink " << name;
}

void PrivateBin::addElevationStandIn(const std::string& name) const {
  std::string path = dir_.sub(name);
  writeFile(path, readFile(QV_ELEVATION_STANDIN), 0755);
  if (chown(path.c_str(), 0, 0) != 0 || chmod(path.c_str(), 04755) != 0) ADD_FAILURE() << "setuid " << path;
}

std::string testRuntimeArchive(const std::string& workDir) {
  // The offline package carries exactly this archive as its fifth file.
  PackageBuilder builder;
  return builder.layout(workDir).embedded.at(4).sourceFile;
}

void makeSystemJavaHome(const std::string& home) {
  // home must not exist yet: cp would put the copy inside an existing folder, and the write to
  // home/bin below would miss it.
  ProcessResult copy = runProcess({"/bin/cp", "-a", QV_TEST_JRE, home});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  writeFile(home + "/bin/unpack200", readFile(kFakeUnpack200Path), 0755);
}

std::vector<std::string> linesContaining(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // An empty needle is found in each line, which elevations() uses to split its log.
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::string withoutLogPrefixes(const std::string& output) {
  // The pattern is not tied to the start of a line: "+125 Starting" becomes "Starting", but a "+3
  // " further along goes as well.
  static const std::regex prefix(R"(\+\d+ +)");
  return std::regex_replace(output, prefix, "");
}

bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  std::string candidate;
  while (std::getline(in, candidate)) {
    if (candidate == line) return true;
  }
  return false;
}

ElevatedRun::ElevatedRun() {
  // The user reaches the package, writes the GU's record and the stand-ins'
  // records here.
  chmod(box.work("").c_str(), 0777);
  makeDirs(box.work("with blank"));
  chmod(box.work("with blank").c_str(), 0755);
  user = box.sandbox().addUser("qvuser", kUserId);
  box.sandbox().runAs(user);
  builder.runner = elevatingRunnerProgram();
  builder.tail.installType = "perm_all";
  // Every which query is recorded, then answered by the real which.
  unlink((bin.path() + "/which").c_str());
  // The link is removed first because a write through it could reach the real /usr/bin/which. The
  // script names that program by its full path, since a plain "which" would find the script again
  // on this PATH.
  writeFile(bin.path() + "/which",
            "#!/bin/sh\necho \"$*\" >> '" + box.work("which.log") + "'\nexec /usr/bin/which \"$@\"\n", 0755);
  env = {bin.pathVariable(), "QV_ELEVATION_RECORD=" + box.work("elevation.log")};
}

// Each call builds anew, so changes a test makes to builder between runs take effect.
ProcessResult ElevatedRun::run(const std::vector<std::string>& args) {
  package = builder.build(box.work(""), box.work("with blank/TestApp installer"));
  return box.run(package, args, "", env);
}

std::vector<std::vector<std::string>> ElevatedRun::elevations() const {
  std::vector<std::vector<std::string>> calls;
  // The log appears with the first recorded call, so a missing file means no elevation.
  if (!pathExists(box.work("elevation.log"))) return calls;
  for (const std::string& line : linesContaining(readFile(box.work("elevation.log")), "")) {
    // Zero bytes separate the arguments within a line, which keeps arguments with blanks whole.
    calls.push_back(splitAtNul(line));
  }
  return calls;
}

std::string ElevatedRun::whichQueries() const {
  return pathExists(box.work("which.log")) ? readFile(box.work("which.log")) : "";
}

namespace {
const std::string kElevationFolderPrefix = "/tmp/QuolvaneElevation-";
const size_t kElevationFolderLength = kElevationFolderPrefix.size() + 6;
}  // namespace

std::string elevationFolderOf(const std::string& path) {
  if (path.rfind(kElevationFolderPrefix, 0) != 0 || path.size() < kElevationFolderLength) return "";
  if (path.size() > kElevationFolderLength && path[kElevationFolderLength] != '/') return "";
  return path.substr(0, kElevationFolderLength);
}

std::vector<std::string> elevationFoldersIn(const std::string& output) {
  std::vector<std::string> folders;
  for (size_t at = output.find(kElevationFolderPrefix); at != std::string::npos;
       at = output.find(kElevationFolderPrefix, at + 1)) {
    std::string folder = elevationFolderOf(output.substr(at, kElevationFolderLength + 1));
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

std::string propertyValue(const std::string& properties, const std::string& key) {
  std::vector<std::string> entries = splitAtNul(properties);
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i] == key) return entries[i + 1];
  }
  return "(none)";
}

std::string privateLaunchFolder(const SandboxUser& user) {
  return user.home + "/.Quolvane/Quolvane-TestApp/QVUserLaunch";
}
