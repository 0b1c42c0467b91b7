#pragma once
// Start-up configuration: what the Params and the tail fields set for the run
// (update URL, silent flag, properties, public key, master folder, log file,
// JRE name).

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "runner/run_context.h"
#include "support/file.h"

/// Adds the Param as a dynamic property and acts on the names it knows.
void handleParam(RunContext& context, const std::string& name, const std::string& value);

/// Everything that follows the tail fields, up to the install decision.
void applyTailSettings(RunContext& context);

/// True when the non-empty silent parameter equals one of the arguments.
bool isSilent(const std::string& silentParameter, const std::vector<std::string>& arguments);

/// <master>/logs/Wrapper-<%Y-%m-%d-%H-%M-%S>-<millis>.log
std::string makeLogFilePath(const std::string& masterFolder, const std::tm& localTime, int millis);

/// Longest log file path the run opens (its 1024-byte buffer).
inline constexpr size_t kLogPathLimit = 1023;

/// Tries this many names before a run logs to standard output only.
inline constexpr int kLogNameAttempts = 1000;

/// Creates the log file of a run started at that time, always as a new file:
/// when the name exists (a link planted there included), the name of the
/// next millisecond is taken. `path` receives the last name tried. Null when
/// no file could be created.
File createLogFile(const std::string& logsFolder, const std::tm& localTime, int millis, std::string* path);

/// Creates the master folder and its "logs" and starts logging into a new
/// file there (standard output only when it cannot be created). With a private
/// folder (RunContext::privateFolder) the file goes there instead.
void setupFileLogging(const std::string& masterFolder, const std::string& privateFolder = "");

/// The folder for RunContext::privateFolder, made (mode 0700) when the master
/// folder exists and belongs to another user; empty otherwise, and when it
/// cannot be made (logged).
std::string makePrivateFolder(const std::string& masterFolder, const std::string& appName);

/// Standard base64 (RFC 4648, '=' padding); none when the length is not a
/// multiple of 4.
std::optional<std::vector<unsigned char>> base64_decode(const char* text, size_t length);

/// Imports the hex DER key. A key that is given but does not import makes
/// every archive check of the run fail.
ArchiveKey importPublicKey(const std::string& hex);

/// Writes the decoded splash_image over the splash PNG of the GU temp folder
/// when the tail allows it.
void applySplashOverride(const RunContext& context, const std::string& guTempFolder);

/// The JRE name after the side file QVApps/JreNameOverride.
std::string applyJreNameOverride(const std::string& masterFolder, const std::string& jreName);
