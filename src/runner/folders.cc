#include "runner/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "runner/jreutils.h"
#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

constexpr size_t kCopyChunk = 50000;
// Enough for any number of runners started in one second.
constexpr int kTempNameAttempts = 10000;

// One buffer for every copy of the process; copies never run concurrently.
std::vector<char>& copyBuf() {
  static std::vector<char> buffer(kCopyChunk);
  return buffer;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

enum class CopyResult { Copied, SourceUnopenable, DestinationUnopenable, ReadFailed, WriteFailed };

// Copies through the shared buffer; the destination is closed here so that
// errors of its last write are seen. The copy keeps the source's permission
// bits: a copied Java home has programs outside its bin folder
// (lib/jspawnhelper) that must stay executable. It never gets set-user-ID,
// set-group-ID, sticky or write bits for others: a root run copies files
// that other users own.
CopyResult copyStream(const std::string& from, const std::string& to, bool mustBeNew = false) {
  File source(fopen(from.c_str(), "rb"));
  if (!source) return CopyResult::SourceUnopenable;
  FILE* destination = mustBeNew ? createNewFile(to, 0600).release() : fopen(to.c_str(), "wb");
  if (destination == nullptr) return CopyResult::DestinationUnopenable;
  struct stat sourceStat;
  if (fstat(fileno(source.get()), &sourceStat) == 0) fchmod(fileno(destination), sourceStat.st_mode & 0755);
  std::vector<char>& buffer = copyBuf();
  bool writeFailed = false;
  size_t got = 0;
  do {
    got = fread(buffer.data(), 1, buffer.size(), source.get());
    if (got > 0 && fwrite(buffer.data(), 1, got, destination) != got) {
      writeFailed = true;
      break;
    }
  } while (got == buffer.size());
  bool readFailed = !writeFailed && ferror(source.get()) != 0;
  if (fclose(destination) != 0) writeFailed = true;
  if (writeFailed) return CopyResult::WriteFailed;
  if (readFailed) return CopyResult::ReadFailed;
  return CopyResult::Copied;
}

// Logs a failed copy under the unit's tag; true when the file was copied.
bool reportCopy(const char* unit, CopyResult result, const std::string& source, const std::string& destination) {
  switch (result) {
    case CopyResult::Copied:
      return true;
    case CopyResult::SourceUnopenable:
      logMessage("%s *************************** Unable to open source file for copy %s\n", unit, source.c_str());
      break;
    case CopyResult::DestinationUnopenable:
      logMessage("%s *************************** Unable to open destination file for copy %s\n", unit,
                 destination.c_str());
      break;
    case CopyResult::ReadFailed:
      logMessage("%s *************************** Unable to read source file for copy %s\n", unit, source.c_str());
      break;
    case CopyResult::WriteFailed:
      logMessage("%s *************************** Unable to write destination file for copy %s\n", unit,
                 destination.c_str());
      break;
  }
  return false;
}

// What copyFolder walks: the real path of the tree it was asked to copy and
// the folders it is inside at the moment, outermost first.
struct CopyWalk {
  std::string rootRealPath;
  std::vector<std::pair<dev_t, ino_t>> openFolders;
};

std::string realPathOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string text = real;
  free(real);
  return text;
}

bool isInside(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  if (path == root || root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// A folder already being copied further up (a cycle, through links or
// mounts), or a linked folder that lies inside the tree (copied once where
// it really is).
bool leadsBack(const CopyWalk& walk, const std::string& source, const struct stat& folder, bool isLink) {
  for (const auto& [device, inode] : walk.openFolders) {
    if (device == folder.st_dev && inode == folder.st_ino) return true;
  }
  return isLink && isInside(realPathOf(source), walk.rootRealPath);
}

int copyTree(CopyWalk& walk, const std::string& from, const std::string& to) {
  Dir listing(opendir(from.c_str()));
  if (!listing) {
    logMessage("[CopyFolder] SourceDir from '%s' is NULL\n", from.c_str());
    return 1;
  }
  while (dirent* entry = readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string source;
    std::string destination;
    setPath(source, from, name);
    setPath(destination, to, name);
    struct stat own {};
    struct stat target {};
    const bool isLink = lstat(source.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    if (stat(source.c_str(), &target) != 0) {
      // A link to nothing (a package that is not installed, a loop of links)
      // holds nothing to copy.
      if (isLink && (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)) {
        logMessage("[CopyFolder] Skipping dangling link %s\n", source.c_str());
        continue;
      }
      reportCopy("[CopyFolder]", CopyResult::SourceUnopenable, source, destination);
      return 1;
    }
    if (S_ISDIR(target.st_mode)) {
      if (leadsBack(walk, source, target, isLink)) {
        logMessage("[CopyFolder] Not following link %s back into the copied tree\n", source.c_str());
        continue;
      }
      logMessage("[CopyFolder] Copying DIR %s\n", destination.c_str());
      int made = makeDir(destination);
      if (made != 0) {
        logMessage("[CopyFolder] *************************** Failed to copy %s to %s (could not create target folder)\n",
                   source.c_str(), destination.c_str());
        return made;
      }
      walk.openFolders.emplace_back(target.st_dev, target.st_ino);
      int copied = copyTree(walk, source, destination);
      walk.openFolders.pop_back();
      if (copied != 0) {
        logMessage("[CopyFolder] *************************** Failed to copy %s to %s\n", source.c_str(), destination.c_str());
        return copied;
      }
      continue;
    }
    logMessage("[CopyFolder] Copying FILE %s\n", destination.c_str());
    // A pipe would block the copy and a device has no end: only regular
    // files are copied.
    CopyResult result = S_ISREG(target.st_mode) ? copyStream(source, destination) : CopyResult::SourceUnopenable;
    if (!reportCopy("[CopyFolder]", result, source, destination)) return 1;
  }
  return 0;
}

std::string tempFolderPath(const std::string& master, long seconds, long count) {
  std::string path;
  setPath(path, master, "QuolvaneTemp-");
  char numbers[64];
  snprintf(numbers, sizeof numbers, "%ld-%ld", seconds, count);
  path += numbers;
  path += "-app";
  return path;
}

// Temp folders this process made and has not moved into place yet.
std::vector<std::string>& ownTempFolders() {
  static std::vector<std::string> folders;
  return folders;
}

void removeOwnTempFolders() {
  std::vector<std::string> left = ownTempFolders();
  for (const std::string& folder : left) removeTempFolder(folder);
}

void registerTempFolder(const std::string& path) {
  // The list is made before the handler is registered, so it still stands
  // when the handler runs.
  std::vector<std::string>& own = ownTempFolders();
  static const bool registered = std::atexit(removeOwnTempFolders) == 0;
  (void)registered;
  own.push_back(path);
}

void renamed(const std::string& from, const std::string& to) {
  logMessage("[Rename] File '%s' renamed to '%s'\n", from.c_str(), to.c_str());
  std::erase(ownTempFolders(), from);
}

// A folder holding entries: an installed folder, complete since it came
// into place by one rename, and perhaps in use.
bool standsWithEntries(const std::string& folder) {
  struct stat info {};
  return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && countFolderEntries(folder) > 2;
}

// Never writes into an installed folder: a JVM may run from its files (a
// rewritten library under its mapping ends it with SIGBUS).
bool keptExisting(const std::string& from, const std::string& to) {
  if (!standsWithEntries(to)) return false;
  logMessage("[Rename] Folder '%s' exists already, keeping it and removing '%s'\n", to.c_str(), from.c_str());
  removeTempFolder(from);
  return true;
}

// The copy goes to a new temp folder beside to, so that to appears whole,
// by one rename, or not at all.
void moveByCopy(const std::string& from, const std::string& to, int error) {
  logMessage("[Rename] [FAIL] Could not rename '%s' to '%s' [%d]\n", from.c_str(), to.c_str(), error);
  logMessage("[Rename] Can do no better than a copy on this filesystem\n");
  TempFolder copy = createAppTempFolder(getAbsoluteExeDir(to));
  logMessage("[Rename] Created folder %s\n", copy.path.c_str());
  if (!copy.created || copyFolder(from, copy.path) != 0) {
    logMessage("[Rename] Copy failed too! Severe filesystem issues.\n");
    if (copy.created) removeTempFolder(copy.path);
    return;
  }
  logMessage("[Rename] Copied %s to %s\n", from.c_str(), copy.path.c_str());
  if (rename(copy.path.c_str(), to.c_str()) == 0) {
    renamed(copy.path, to);
    removeTempFolder(from);
    return;
  }
  error = errno;
  if (keptExisting(copy.path, to)) return;
  logMessage("[Rename] [FAIL] Could not rename '%s' to '%s' [%d]\n", copy.path.c_str(), to.c_str(), error);
  removeTempFolder(copy.path);
}

}  // namespace

std::string makeAppFolder(const std::string& master, const std::string& name, const std::string& version) {
  std::string path;
  setPath(path, master, "Quolvane-");
  path += name;
  path += "-";
  path += version;
  path += "-complete";
  return path;
}

long countFolderEntries(const std::string& folder) {
  Dir listing(opendir(folder.c_str()));
  if (!listing) return 0;
  long count = 0;
  while (readdir(listing.get()) != nullptr) ++count;
  return count;
}

std::string makeAppTempFolder(const std::string& master, const std::string&, const std::string&) {
  long seconds = static_cast<long>(time(nullptr));
  return tempFolderPath(master, seconds, countFolderEntries(master));
}

TempFolder createAppTempFolder(const std::string& master) {
  long seconds = static_cast<long>(time(nullptr));
  long count = countFolderEntries(master);
  TempFolder folder;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt, ++count) {
    folder.path = tempFolderPath(master, seconds, count);
    if (mkdir(folder.path.c_str(), 0755) == 0) {
      folder.created = true;
      registerTempFolder(folder.path);
      return folder;
    }
    if (errno != EEXIST) return folder;
  }
  return folder;
}

void printWorkingDir() {
  char buffer[1024];
  if (getcwd(buffer, sizeof buffer) == nullptr) {
    logMessage("[Extractor] Working dir is '%s'\n", "(unknown)");
    return;
  }
  logMessage("[Extractor] Working dir is '%s'\n", buffer);
}

void removeTempFolder(const std::string& path) {
  std::vector<std::string>& own = ownTempFolders();
  std::erase(own, path);
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  logMessage("[Extractor] Removing temp folder %s\n", path.c_str());
  if (deleteFolder(path) == 0) rmdir(path.c_str());
}

void moveFolder(const std::string& from, const std::string& to, AlternateMove alternate) {
  printWorkingDir();
  int error = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) {
      logMessage("[Rename] Could not rename '%s' to '%s' [%d]\n", from.c_str(), to.c_str(), error);
      if (alternate != nullptr && alternate(from, to)) {
        renamed(from, to);
        return;
      }
      millisleep(kRenameWaitMs);
    }
    if (rename(from.c_str(), to.c_str()) == 0) {
      renamed(from, to);
      return;
    }
    error = errno;
    if (keptExisting(from, to)) return;
  }
  moveByCopy(from, to, error);
}

int copyFolder(const std::string& from, const std::string& to) {
  CopyWalk walk;
  walk.rootRealPath = realPathOf(from);
  // The destination counts as being copied: it may lie inside a linked folder.
  for (const std::string* folder : {&from, &to}) {
    struct stat info {};
    if (stat(folder->c_str(), &info) == 0) walk.openFolders.emplace_back(info.st_dev, info.st_ino);
  }
  return copyTree(walk, from, to);
}

bool copyFile(const std::string& from, const std::string& to) {
  logMessage("[Extractor] Copying FILE %s\n", to.c_str());
  return reportCopy("[Extractor]", copyStream(from, to, true), from, to);
}
