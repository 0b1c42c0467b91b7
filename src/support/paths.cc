#include "support/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/log.h"

void toNativePath(std::string& /*path*/) {
  // '/' is the separator on every platform this builds for.
}

std::string& pathcat(std::string& base, std::string_view name) {
  toNativePath(base);
  std::string native(name);
  toNativePath(native);
  // An empty base gets the slash too: "" and "bin" give "/bin", while "/opt/" gains no second one.
  if (base.empty() || base.back() != '/') base.push_back('/');
  base.append(native);
  return base;
}

std::string getAbsoluteExeDir(std::string_view path) {
  std::string dir(path);
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return std::string();
  dir.resize(slash);
  return dir;
}

namespace {

void logChmod(const char* mode, const std::string& path) {
  logMessage("[ChMod] Executing %s\n", ("chmod " + std::string(mode) + " \"" + path + "\"").c_str());
}

void chmod755Tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  // Done before opendir, so that a folder its owner could not read becomes listable.
  fchmodat(AT_FDCWD, path.c_str(), 0755, AT_SYMLINK_NOFOLLOW);
  if (!S_ISDIR(st.st_mode)) return;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // pathcat changes its first argument, so each entry starts from a fresh copy.
    std::string child = path;
    chmod755Tree(pathcat(child, name));
  }
  closedir(dir);
}

}  // namespace

int makeDir(const std::string& path) {
  struct stat st;
  // An existing folder, or a link to one, keeps its mode.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  int result = mkdir(path.c_str(), 0755) == 0 ? 0 : -1;
  // The umask may have taken bits from mkdir's mode.
  chmod755(path);
  return result;
}

bool makePrivateDir(const std::string& path) {
  mkdir(path.c_str(), 0700);
  Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!folder || fstat(folder.get(), &info) != 0 || info.st_uid != geteuid()) return false;
  logChmod("700", path);
  return fchmod(folder.get(), 0700) == 0;
}

void chmod755(const std::string& path) {
  logChmod("755", path);
  // A link planted at the path must not hand its target a new mode.
  fchmodat(AT_FDCWD, path.c_str(), 0755, AT_SYMLINK_NOFOLLOW);
}

Fd openOrMakeDirAt(int parent, const std::string& name, const std::string& path) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  if (mkdirat(parent, name.c_str(), 0755) != 0) {
    if (errno != EEXIST) return Fd();
    // A folder already there keeps its mode; a link or plain file gives an empty Fd.
    return Fd(openat(parent, name.c_str(), flags));
  }
  Fd folder(openat(parent, name.c_str(), flags));
  logChmod("755", path);
  // Works on the opened folder, whatever the name points to by now.
  if (folder) fchmod(folder.get(), 0755);
  return folder;
}

void chmodR755(const std::string& path) {
  logMessage("[ChMod] Executing %s\n", ("chmod -R 755 \"" + path + "\"").c_str());
  chmod755Tree(path);
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

int doesFileExist(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  fclose(file);
  logMessage("File exists: %s\n", path.c_str());
  return 1;
}

// Empties the folder but leaves it standing; the recursive caller removes each subfolder
// afterwards. Only a folder that cannot be opened gives 1: a failed file delete is logged and the
// result stays 0.
int deleteFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    logMessage("[DeleteFolder] Deleting from '%s' is NULL\n", folder.c_str());
    return 1;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = folder;
    pathcat(child, name);
    struct stat st;
    // A link to a folder counts as a file here, so the link goes and its target stays.
    bool isRealDir = lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isRealDir) {
      logMessage("Deleting DIR %s\n", child.c_str());
      if (deleteFolder(child) == 0) {
        rmdir(child.c_str());
      } else {
        logMessage("Failed to delete %s\n", child.c_str());
      }
    } else {
      logMessage("Deleting FILE %s\n", child.c_str());
      if (remove(child.c_str()) != 0) logMessage("Failed to delete file %s\n", child.c_str());
    }
  }
  closedir(dir);
  return 0;
}
