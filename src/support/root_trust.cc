/*
 * Walks a path one component at a time and stops at the first entry that someone other than root
 * could alter, or that cannot be checked. Components still to visit wait in a queue; a link's
 * target goes to the front of it, so links are expanded in place. The outcome is a reason in
 * words, or an empty text when there is none. The gate for callers asks for it only when the
 * effective user is root, and logs it when it refuses.
 */
#include "support/root_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "support/log.h"

namespace {

// The kernel's own bound on links in one path walk.
constexpr int kMaxLinks = 40;
constexpr size_t kLinkTargetLimit = 4096;

// Why another user could replace or change the entry, or null.
const char* weakness(const struct stat& info) {
  if (info.st_uid != 0) return "is not owned by root";
  // A link's own mode means nothing; its folder decides who can replace it.
  if (S_ISLNK(info.st_mode)) return nullptr;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return nullptr;
  if (S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0) return nullptr;
  return "is writable by group or others";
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

std::string failure(const std::string& path, const char* what) { return path + " " + what; }

std::string failureErrno(const std::string& path) { return path + " cannot be checked (" + strerror(errno) + ")"; }

}  // namespace

std::string whyUntrustedForRoot(const std::string& path) {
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
  bool isFolder = true;
  int links = 0;
  while (!pending.empty()) {
    std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (!isFolder) return failure(current, "is not a folder");
    if (name == "..") {
      // current holds no links, so cutting its last component gives the real parent, even after a
      // link was followed. At "/" it stays at "/".
      current = parentOf(current);
      continue;
    }
    std::string next = current == "/" ? "/" + name : current + "/" + name;
    if (lstat(next.c_str(), &info) != 0) {
      // Only root could put anything there, and starting nothing fails.
      if (errno == ENOENT) return "";
      return failureErrno(next);
    }
    if (const char* why = weakness(info)) return failure(next, why);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return failure(path, "passes too many links");
      std::vector<char> target(kLinkTargetLimit + 1, '\0');
      ssize_t length = readlink(next.c_str(), target.data(), kLinkTargetLimit);
      if (length < 0) return failureErrno(next);
      std::string text(target.data(), static_cast<size_t>(length));
      // An absolute target starts over at "/", which passed before the loop. A relative one
      // continues from the folder holding the link, since current has not moved onto the link.
      if (!text.empty() && text[0] == '/') current.assign(1, '/');
      prependComponents(pending, text);
      continue;
    }
    current = next;
    isFolder = S_ISDIR(info.st_mode);
  }
  // When isFolder is false, info still describes current: no component but "." can have come after
  // it.
  if (isFolder || !S_ISREG(info.st_mode)) return failure(current, "is not a program file");
  return "";
}

bool mayRunAsRoot(const std::string& program) {
  if (geteuid() != 0) return true;
  std::string why = whyUntrustedForRoot(program);
  if (why.empty()) return true;
  logMessage("[Trust] Will not run %s as root: %s\n", program.c_str(), why.c_str());
  return false;
}
