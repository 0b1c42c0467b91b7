#include "tests/launcher/launcher_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/fixtures/launcher_tail.h"
#include "tests/fixtures/temp_dir.h"

// The launcher takes the fields by position, so the install type must stay eighth.
std::vector<std::string> launcherTailFields(const std::string& appName, const std::string& installType) {
  return {appName, "00000000003", "00000000017", "00000000005", "1500", "30820122300D06092A",
          "1", installType, "--silent", "https://updates.invalid/app"};
}

LauncherSandbox::LauncherSandbox(const std::string& installType, const std::string& appName) {
  program_ = sandbox_.root() + "/bin/launcher";
  makeDirs(sandbox_.root() + "/bin");
  // Every other install type, the empty one included, shares the folder in the user's home.
  if (installType == "perm_all") {
    masterInside_ = "/opt/Quolvane-" + appName;
    masterOutside_ = sandbox_.optDir() + "/Quolvane-" + appName;
  } else {
    masterInside_ = sandbox_.homePath() + "/.Quolvane/Quolvane-" + appName;
    masterOutside_ = sandbox_.homeDir() + "/.Quolvane/Quolvane-" + appName;
  }
  writeTail(launcherTailFields(appName, installType));
}

// The source is the built executable, not the present copy, so a second call does not stack one
// tail on another.
void LauncherSandbox::writeTail(const std::vector<std::string>& fields) {
  writeLauncherWithTail(QV_LAUNCHER_EXE, program_, fields);
}

void LauncherSandbox::installJre(const std::string& name, const std::string& version, const std::string& jre) {
  makeDirs(masterOutside_);
  std::string folder = masterOutside_ + "/Quolvane-" + name + "-" + version + "-complete";
  // The link text is stored as given, so a relative jre would be resolved from the master folder.
  // Linking the same name and version twice fails, as the path then exists.
  ASSERT_EQ(symlink(jre.c_str(), folder.c_str()), 0) << folder;
}

std::string LauncherSandbox::makeJreFolder(const std::string& name, const std::string& version) {
  std::string folder = masterOutside_ + "/Quolvane-" + name + "-" + version + "-complete";
  makeDirs(folder);
  return folder;
}

void LauncherSandbox::writeJreNameOverride(const std::string& text) {
  makeDirs(masterOutside_ + "/QVApps");
  // The zero byte ends the string field. It is built by count because appending a "\0" literal
  // would add nothing.
  writeFile(masterOutside_ + "/QVApps/JreNameOverride", text + std::string(1, '\0'));
}

ProcessResult LauncherSandbox::launch(const std::vector<std::string>& arguments, RunOptions options) const {
  std::vector<std::string> argv = {program_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Longer limits are cut to a minute here; a test that needs more calls the sandbox's runProcess
  // itself.
  if (options.timeoutSeconds > 60) options.timeoutSeconds = 60;
  return sandbox_.runProcess(argv, options);
}

std::vector<std::string> logMessages(const std::string& output) {
  std::vector<std::string> messages;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "+%-8llu ": the digits fill at least 8 columns, then one blank.
    size_t digits = line.find_first_not_of("0123456789", 1);
    if (line.size() > 1 && line[0] == '+' && digits > 1 && digits != std::string::npos && line[digits] == ' ') {
      // The plain prefix is 1 + 8 + 1 = 10 characters. Ten digits overflow the column: the first
      // non-digit is then at 11, and 12 characters go.
      line.erase(0, std::min(line.size(), std::max<size_t>(10, digits + 1)));
    }
    messages.push_back(line);
  }
  return messages;
}

// The -1 lies below each real position, so an order check on two messages also needs the earlier
// one to be present.
int messageIndex(const std::vector<std::string>& messages, const std::string& message) {
  auto found = std::find(messages.begin(), messages.end(), message);
  return found == messages.end() ? -1 : static_cast<int>(found - messages.begin());
}

std::string testClasses(const std::string& set) { return std::string(QV_LAUNCHER_CLASSES) + "/" + set; }
