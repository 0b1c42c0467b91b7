/*
 * Chooses the folder an install goes below and finds the newest app folder in a master folder. The
 * location half resolves a home folder and appends a suffix, with an empty string passed back as
 * failure. The naming half reads folder names as fields between dashes, and the directory scan
 * keeps the entry whose version field is highest.
 */
#include "support/install.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/log.h"
#include "support/paths.h"

// Without a password database entry, HOME stands in only when it is an
// absolute path to a folder of the running user: one that another user made
// (a shared folder below /tmp, say) would hand that user the install.
std::string homeFolderOfRealUser() {
  // getuid is the real user, so a different effective user does not change the result; an empty
  // pw_dir falls through to HOME.
  if (struct passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') {
    return pw->pw_dir;
  }
  const char* home = getenv("HOME");
  struct stat info;
  if (home == nullptr || home[0] != '/' || stat(home, &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != getuid()) {
    logError("No home folder for user %u: no password database entry, and HOME (%s) is no absolute path to a "
             "folder of that user\n",
             static_cast<unsigned>(getuid()), home != nullptr ? home : "not set");
    return std::string();
  }
  return home;
}

std::string sharedDirectoryIn(const std::string& installType, const char* allUsersFolder, const char* homeSuffix) {
  if (installType == "perm_all") {
    logMessage("Permanent install for all users\n");
    return allUsersFolder;
  }
  if (installType == "perm_user") {
    logMessage("Permanent install for current user\n");
  } else {
    logMessage("Temporary install\n");
  }
  std::string shared = homeFolderOfRealUser();
  // Tested before the suffix is added, or a missing home would turn into a folder at the
  // filesystem root.
  if (shared.empty()) return shared;
  logMessage("HomeDir is %s\n", shared.c_str());
  shared += homeSuffix;
  makeDir(shared);
  return shared;
}

int indexOf(const std::string& text, char c, int n) {
  if (n < 1) return -1;
  for (size_t i = 0; i < text.size(); ++i) {
    // n counts down at each match: in "a-b-c" with n = 2 the dash at 1 leaves 1 and the dash at 3
    // returns.
    if (text[i] == c && --n == 0) return static_cast<int>(i);
  }
  return -1;
}

int lastIndexOf(const std::string& text, char c) {
  size_t at = text.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int checkAppFolderName(const std::string& folderName, const std::string& wanted) {
  int first = indexOf(folderName, '-', 1);
  int second = indexOf(folderName, '-', 2);
  if (first < 0 || second < 0) return -1;
  // "Quolvane-abc-12-complete" has dashes at 8 and 12, so this takes 3 characters from index 9,
  // "abc".
  std::string field = folderName.substr(first + 1, second - first - 1);
  return strcmp(field.c_str(), wanted.c_str());
}

long pickVersionFromAppFolderName(const std::string& folderName) {
  int second = indexOf(folderName, '-', 2);
  int third = indexOf(folderName, '-', 3);
  if (second < 0 || third < 0) return -1;
  std::string field = folderName.substr(second + 1, third - second - 1);
  return strtol(field.c_str(), nullptr, 10);
}

std::optional<std::string> pickAndAllocLatestFromMaster(const std::string& master, const std::string& name) {
  DIR* dir = opendir(master.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  // Version 0, which strtol also gives for a field without digits, still beats this start; a name
  // without a third dash yields -1 and is never picked.
  long bestVersion = -1;
  while (struct dirent* entry = readdir(dir)) {
    std::string entryName = entry->d_name;
    if (entryName.size() <= 2) continue;
    if (checkAppFolderName(entryName, name) != 0) continue;
    long version = pickVersionFromAppFolderName(entryName);
    logMessage("[PickFolder] Folder %s matches %s with version %ld\n", entryName.c_str(), name.c_str(), version);
    if (version > bestVersion) {
      best = entryName;
      bestVersion = version;
      logMessage("[PickFolder] Set latest to %ld %s\n", version, best->c_str());
    }
  }
  closedir(dir);
  return best;
}
