#include "support/root_trust.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "support/log.h"

namespace {

// The kernel's own bound on links in one path walk.
constexpr int kMaxLinks = 40;
constexpr size_t kLinkTargetLimit = 4096;
// What the kernel reads of a program to find "#!" and its interpreter, and
// how many such scripts it takes in a row (a script's interpreter may be a
// script again).
constexpr size_t kInterpreterLineLimit = 256;
constexpr int kMaxScriptsInARow = 5;

// Why another user could replace or change the entry, or null.
const char* weakness(const struct stat& info) {
  if (info.st_uid != 0) return "is not owned by root";
  // A link's own mode means nothing; its folder decides who can replace it.
  if (S_ISLNK(info.st_mode)) return nullptr;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return nullptr;
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) return nullptr;
  return "is writable by group or others";
}

// A folder that passes only for being sticky: anyone may add a name to it.
bool othersMayCreateIn(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Splits path at '/' and puts its parts, in order, ahead of what is still pending. Empty parts are
// dropped, so "/usr//bin/" gives "usr" and "bin".
void prependComponents(std::deque<std::string>& pending, const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::string parentOf(const std::string& folder) {
  size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string childOf(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string failure(const std::string& path, const char* what) { return path + " " + what; }

std::string failureErrno(const std::string& path) { return path + " cannot be checked (" + strerror(errno) + ")"; }

// Where a sound walk ended: the entry's path without links, or nothing.
struct Reached {
  bool exists = false;
  /// Past the kernel's bound on links: the kernel gives up there too.
  bool tooManyLinks = false;
  std::string path;
  struct stat info {};
};

// The walk from "/" down to whatever the path names, each step checked.
std::string walk(const std::string& path, Reached& reached) {
  if (path.empty()) return "an empty path";
  std::string absolute = path;
  if (absolute[0] != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return failureErrno("the working folder");
    absolute = std::string(cwd) + "/" + path;
    free(cwd);
  }

  struct stat info {};
  if (lstat("/", &info) != 0) return failureErrno("/");
  if (const char* why = weakness(info)) return failure("/", why);

  std::deque<std::string> pending;
  prependComponents(pending, absolute);
  // Always a path without links whose every folder has passed.
  std::string current = "/";
  struct stat currentInfo = info;
  int links = 0;
  while (!pending.empty()) {
    std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (!S_ISDIR(currentInfo.st_mode)) return failure(current, "is not a folder");
    if (name == "..") {
      current = parentOf(current);
      if (lstat(current.c_str(), &currentInfo) != 0) return failureErrno(current);
      continue;
    }
    std::string next = childOf(current, name);
    if (lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT) return failureErrno(next);
      if (othersMayCreateIn(currentInfo)) return failure(next, "is missing where anyone may create it");
      // Only root could put anything there, and starting nothing fails.
      return "";
    }
    if (const char* why = weakness(info)) return failure(next, why);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) {
        reached.tooManyLinks = true;
        return "";
      }
      std::vector<char> target(kLinkTargetLimit + 1, '\0');
      ssize_t length = readlink(next.c_str(), target.data(), kLinkTargetLimit);
      if (length < 0) return failureErrno(next);
      std::string text(target.data(), static_cast<size_t>(length));
      // A relative target goes on from the link's own folder, `current`.
      if (!text.empty() && text[0] == '/') {
        current.assign(1, '/');
        if (lstat("/", &currentInfo) != 0) return failureErrno("/");
      }
      prependComponents(pending, text);
      continue;
    }
    if (isProcessFileSystem(next)) return failure(next, "is in a process file system");
    current = next;
    currentInfo = info;
  }
  reached.exists = true;
  reached.path = current;
  reached.info = currentInfo;
  return "";
}

// The interpreter a "#!" line names, as the kernel reads it; empty when the
// file is no such script.
std::string interpreterOf(int fd) {
  char line[kInterpreterLineLimit];
  ssize_t got = read(fd, line, sizeof line);
  if (got < 2 || line[0] != '#' || line[1] != '!') return "";
  std::string text(line + 2, static_cast<size_t>(got) - 2);
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of(std::string(" \t\n\0", 4), start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string checkProgram(const std::string& path, int scriptsBefore, Reached& reached) {
  std::string why = walk(path, reached);
  if (reached.tooManyLinks) return failure(path, "passes too many links");
  if (!why.empty() || !reached.exists) return why;
  if (!S_ISREG(reached.info.st_mode)) return failure(reached.path, "is not a program file");
  int fd = open(reached.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failureErrno(reached.path);
  std::string interpreter = interpreterOf(fd);
  close(fd);
  if (interpreter.empty()) return "";
  if (scriptsBefore + 1 > kMaxScriptsInARow) return failure(reached.path, "passes too many interpreters");
  Reached ofInterpreter;
  return checkProgram(interpreter, scriptsBefore + 1, ofInterpreter);
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The entry and, for a folder, everything below it; each folder once. What
// the kernel cannot reach (a link to nothing, a loop of links) holds nothing
// to load.
std::string checkTree(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen) {
  Reached reached;
  if (std::string why = walk(path, reached); !why.empty() || !reached.exists) return why;
  if (!S_ISDIR(reached.info.st_mode) || !seen.emplace(reached.info.st_dev, reached.info.st_ino).second) return "";
  std::unique_ptr<DIR, DirCloser> listing(opendir(reached.path.c_str()));
  if (!listing) return failureErrno(reached.path);
  while (dirent* entry = readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::string why = checkTree(childOf(reached.path, name), seen); !why.empty()) return why;
  }
  return "";
}

bool mayRun(const std::string& program, const std::string& why) {
  if (why.empty()) return true;
  logMessage("[Trust] Will not run %s as root: %s\n", program.c_str(), why.c_str());
  return false;
}

}  // namespace

std::string whyUntrustedForRoot(const std::string& path) {
  Reached reached;
  return checkProgram(path, 0, reached);
}

std::string whyUntrustedJavaForRoot(const std::string& java) {
  Reached reached;
  if (std::string why = checkProgram(java, 0, reached); !why.empty() || !reached.exists) return why;
  const std::string home = parentOf(parentOf(reached.path));
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const char* tree : {"bin", "lib"}) {
    if (std::string why = checkTree(childOf(home, tree), seen); !why.empty()) return why;
  }
  return "";
}

bool mayRunAsRoot(const std::string& program) { return geteuid() != 0 || mayRun(program, whyUntrustedForRoot(program)); }

bool mayRunJavaAsRoot(const std::string& java) { return geteuid() != 0 || mayRun(java, whyUntrustedJavaForRoot(java)); }
