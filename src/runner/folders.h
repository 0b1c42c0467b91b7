#pragma once
// App folders and temp folders of the master folder, and moving a temp folder
// onto its app folder (rename with retries, else a copy).

#include <string>

/// <master>/Quolvane-<name>-<version>-complete.
std::string makeAppFolder(const std::string& master, const std::string& name, const std::string& version);

/// <master>/QuolvaneTemp-<seconds>-<entry count>-app; creates nothing.
std::string makeAppTempFolder(const std::string& master, const std::string& name, const std::string& version);

/// A temp folder path in the form of makeAppTempFolder, created by this call
/// alone: when the name exists already the next count is taken, so two runs
/// in the same second never share one. `created` tells whether it was made;
/// the caller sets its mode (chmod755) once it has logged the path. A folder
/// made here that is still in place when the process exits (whatever the
/// status) is removed then.
struct TempFolder {
  std::string path;
  bool created = false;
};
TempFolder createAppTempFolder(const std::string& master);

/// Number of entries a listing of the folder returns ("." and ".." included),
/// 0 when it cannot be listed.
long countFolderEntries(const std::string& folder);

/// How often doRename tries a move, and how long it waits in between.
inline constexpr int kRenameAttempts = 11;
inline constexpr int kRenameWaitMs = 300;

/// Removes a temp folder and everything in it (links as links, logged).
void removeTempFolder(const std::string& path);

/// Renames from onto to: 11 attempts 300 ms apart, then a copy beside to that
/// is renamed into place. A folder with entries at to is complete and may be
/// in use (a JVM runs from it): it is kept as it is and from is removed. The
/// outcome is only logged.
void doRename(const std::string& from, const std::string& to);

/// A platform's second way to move a folder, tried before each wait of
/// moveFolder; true when it moved from to to.
using AlternateMove = bool (*)(const std::string& from, const std::string& to);

/// What every doRename form does, with the platform's alternate move (none:
/// nullptr).
void moveFolder(const std::string& from, const std::string& to, AlternateMove alternate);

/// Copies the contents of from into the existing folder to, symbolic links
/// followed; a link to nothing is skipped, and so is a linked folder that
/// leads back into the tree or into a folder being copied (logged). 0 when
/// all was copied; 1 when a folder or file could not be opened, read or
/// written (or is no regular file); -1 when a sub-folder could not be created.
int copyFolder(const std::string& from, const std::string& to);

/// Copies one file into a new file of that name, never into one that
/// exists (a link included); false (logged) when it could not be copied whole.
bool copyFile(const std::string& from, const std::string& to);

/// Logs the current working folder.
void printWorkingDir();
