#pragma once
// Install locations and app folders: Quolvane-<name>-<version>-complete in the
// master folder below the shared dir.

#include <optional>
#include <string>

/// "/opt" for "perm_all"; otherwise the real user's home folder followed by
/// "/.Quolvane", which is created when missing. (The macOS form: "/Library/
/// Application Support", or that path below the home folder.) Empty (the
/// reason logged) when the user has no home folder that can be trusted; the
/// caller ends.
std::string locateSharedDirectory(const std::string& installType);

/// The per-user shared dir, the real user's home folder followed by
/// "/.Quolvane" (on macOS "/Library/Application Support"); neither logged
/// nor created. Empty as homeFolderOfRealUser.
std::string userSharedDirectory();

/// What every form of locateSharedDirectory does with its own two places:
/// allUsersFolder for "perm_all" (neither made nor tested), else the real
/// user's home folder followed by homeSuffix, made one level deep. Each
/// choice is logged.
std::string sharedDirectoryIn(const std::string& installType, const char* allUsersFolder, const char* homeSuffix);

/// The real user's home folder from the password database. Without an entry
/// HOME, when it is an absolute path to a folder of the running user; else
/// empty, with the reason logged as an error.
std::string homeFolderOfRealUser();

/// Index of the n-th occurrence (counted from 1) of c, -1 when there are fewer.
int indexOf(const std::string& text, char c, int n);

/// Index of the last occurrence of c, -1 when there is none.
int lastIndexOf(const std::string& text, char c);

/// 0 when the text between the first and second '-' equals `wanted`; -1 when
/// the name has fewer than two '-'; otherwise the non-zero comparison result.
int checkAppFolderName(const std::string& folderName, const std::string& wanted);

/// The number between the second and third '-' (read as atol does), -1 when
/// the name has fewer than three '-'.
long pickVersionFromAppFolderName(const std::string& folderName);

/// The master folder entry of `name` with the highest version (the first one
/// listed on a tie), or none.
std::optional<std::string> pickAndAllocLatestFromMaster(const std::string& master, const std::string& name);
