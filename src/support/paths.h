#pragma once
// Paths, folders and files. Paths are joined with '/'; nothing here resolves
// "." or "..", searches PATH, follows the shell or canonicalises.

#include <string>
#include <string_view>
#include <vector>

#include "support/file.h"

/// Replaces '/' by the platform's separator ('/' on Linux and macOS).
void toNativePath(std::string& path);

/// Joins name onto base in place: a '/' is added unless base ends in one (an
/// empty base does not), then name. Returns base.
std::string& pathcat(std::string& base, std::string_view name);

/// destination = first, then every further part joined with `pathcat`.
template <typename... Parts>
std::string& setPath(std::string& destination, std::string_view first, Parts... rest) {
  destination.assign(first);
  (pathcat(destination, std::string_view(rest)), ...);
  return destination;
}

/// The path without its last component (cut at the last '/').
std::string getAbsoluteExeDir(std::string_view path);

/// 0 when the folder existed or was created; -1 when creating it failed. Only
/// the last component is created; mode 0755 is set (`chmod755`) even when
/// creating failed.
int makeDir(const std::string& path);

/// A folder only its owner may enter: created with mode 0700 when missing,
/// and set to 0700 (logged like `makeDir`). False when the path is anything
/// but a real folder of the running user; a symbolic link is never followed.
bool makePrivateDir(const std::string& path);

/// Sets mode 0755 on the path itself, never on what a symbolic link there
/// points to (logged as the command it stands for; no shell).
void chmod755(const std::string& path);

/// Sets mode 0755 on the path and everything below it, never following a
/// symbolic link, the path itself included.
void chmodR755(const std::string& path);

/// Opens the folder `name` inside the open folder `parent`, creating it
/// (mode 0755, logged like `makeDir` with `path` as its whole path) when it is
/// missing. An empty descriptor, with errno set, when the name is anything
/// but a real folder: a symbolic link is never followed.
Fd openOrMakeDirAt(int parent, const std::string& name, const std::string& path);

/// The names in the folder but "." and "..", in the order the file system
/// lists them; none when it cannot be opened.
std::vector<std::string> folderEntries(const std::string& folder);

/// 1 when the path opens for reading (logged), else 0.
int doesFileExist(const std::string& path);

/// Deletes everything inside the folder, never following symbolic links; the
/// folder itself stays. 1 when the folder cannot be opened, else 0.
int deleteFolder(const std::string& folder);
