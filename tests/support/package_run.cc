#include "tests/support/package_run.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

#include "support/markers.h"

PackageSandbox::PackageSandbox(std::string appName) : appName_(std::move(appName)), work_("qve2e") {}

std::string PackageSandbox::masterInside(bool perUser) const {
  return (perUser ? sandbox_.homePath() + "/.Quolvane" : std::string("/opt")) + "/Quolvane-" + appName_;
}

std::string PackageSandbox::master(bool perUser) const {
  return (perUser ? sandbox_.homeDir() + "/.Quolvane" : sandbox_.optDir()) + "/Quolvane-" + appName_;
}

std::vector<std::string> PackageSandbox::environment(const std::string& display,
                                                     const std::vector<std::string>& extraEnv) const {
  std::vector<std::string> env;
  auto replaced = [&](const std::string& e) {
    for (const std::string& extra : extraEnv) {
      // The comparison includes the equals sign, so an extra PATH=... replaces PATH but leaves a
      // name such as PATH_X alone.
      if (extra.substr(0, extra.find('=') + 1) == e.substr(0, e.find('=') + 1)) return true;
    }
    return false;
  };
  for (const std::string& e : currentEnvironment()) {
    // DISPLAY and the QV_TEST_ variables of the test process itself are dropped here, so that the
    // package sees just the ones added below.
    if (e.rfind("DISPLAY=", 0) != 0 && e.rfind("QV_TEST_", 0) != 0 && !replaced(e)) env.push_back(e);
  }
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  env.push_back("QV_TEST_RECORD=" + recordBase());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

ProcessResult PackageSandbox::run(const std::string& package, const std::vector<std::string>& args,
                                  const std::string& display, std::vector<std::string> extraEnv) {
  // Must precede environment(), which reads the counter through recordBase(): the first run writes
  // record-1.
  ++runs_;
  std::vector<std::string> argv = {package};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.env = environment(display, extraEnv);
  options.cwd = work_.path();
  options.timeoutSeconds = 120;
  options.beforeExec = beforeRun;
  return sandbox_.runProcess(argv, options);
}

GuRecord PackageSandbox::record(int timeoutMs) const {
  GuRecord r;
  std::string base = recordBase();
  // The GU outlives the runner; the properties copy is published last.
  for (int waited = 0; !pathExists(base + ".props") && waited < timeoutMs; waited += 20) usleep(20000);
  // On a timeout the caller gets a record with present still false and nothing else filled in.
  if (!pathExists(base + ".props")) return r;
  r.present = true;
  r.argv = splitAtNul(readFile(base + ".cmdline"));
  r.environment = splitAtNul(readFile(base + ".environ"));
  r.properties = readFile(base + ".props");
  return r;
}

std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  if (!isDirectory(folder)) return found;
  for (const std::string& name : listDir(folder)) {
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

// The bytes a, 0, 0, b, 0 yield "a", "" and "b": an empty part in the middle is kept, and the
// final 0 byte adds none.
std::vector<std::string> splitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool linesAppearInOrder(const std::string& text, const std::string& other) {
  std::istringstream wanted(text);
  std::istringstream in(other);
  std::string line, candidate;
  while (std::getline(wanted, line)) {
    bool found = false;
    // The search resumes where the last match stopped, so a line of other serves one match at
    // most, and a line wanted twice has to occur twice.
    while (std::getline(in, candidate)) {
      if (candidate == line) {
        found = true;
        break;
      }
    }
    if (!found) {
      ADD_FAILURE() << "line not found in order: " << line;
      return false;
    }
  }
  return true;
}

std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> files;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string relative = pending.back();
    pending.pop_back();
    for (const std::string& name : listDir(relative.empty() ? root : root + "/" + relative)) {
      std::string path = relative.empty() ? name : relative + "/" + name;
      if (isDirectory(root + "/" + path)) {
        pending.push_back(path);
      } else {
        files.push_back(path);
      }
    }
  }
  // Folders are taken from a stack, so the files are not found in path order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string packageCutInTail(const std::string& package, const std::string& text, long offset) {
  std::vector<unsigned char> tailMarker = allocAndInitMarker();
  unsigned char paramsMarker[kParamsMarkerLength];
  initParamsMarker(paramsMarker);
  size_t tailAt = package.find(std::string(reinterpret_cast<const char*>(tailMarker.data()), tailMarker.size()));
  size_t paramsAt = package.find(std::string(reinterpret_cast<const char*>(paramsMarker), kParamsMarkerLength));
  if (tailAt == std::string::npos || paramsAt == std::string::npos || paramsAt < tailAt) {
    ADD_FAILURE() << "no tail marker followed by a Params marker";
    return "";
  }
  std::string tail = package.substr(tailAt, paramsAt - tailAt);
  size_t at = tail.find(text);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << text << " in the tail";
    return "";
  }
  return package.substr(0, tailAt) + package.substr(paramsAt) +
         tail.substr(0, static_cast<size_t>(static_cast<long>(at) + offset));
}
