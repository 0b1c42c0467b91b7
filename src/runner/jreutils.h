#pragma once
// Clocks, a sleep, the programs of a JRE and the probe of a java's version.

#include <initializer_list>
#include <optional>
#include <string>

void millisleep(long long milliseconds);

/// Milliseconds of the current second (0 to 999); 0 when the clock fails.
int getJustMillis();

/// Milliseconds since the epoch at the width of long; 0 when the clock fails.
long getCurrentTimeMillis();

/// <jre>/bin/java after setting its mode to 0755 (a failure is logged). The
/// macOS form takes <jre>/Contents/Home/bin/java.
std::string getJavaExecutable(const std::string& jreFolder);

/// <jre>/bin/unpack200 after setting its mode to 0755 (a failure is logged).
/// The macOS form takes <jre>/Contents/Home/bin/unpack200.
std::string getUnpack200Executable(const std::string& jreFolder);

/// <jre>/<toHome...>/bin/java or .../bin/unpack200, made executable and
/// logged as above; toHome leads from the JRE folder to its Java home (no
/// part on Linux, "Contents" and "Home" on macOS). Every form of the two
/// functions above is built on these.
std::string javaFromHome(const std::string& jreFolder, std::initializer_list<const char*> toHome);
std::string unpack200FromHome(const std::string& jreFolder, std::initializer_list<const char*> toHome);

/// Largest output kept from a command: the rest is read and dropped.
inline constexpr size_t kCommandOutputLimit = 9999;

/// Runs the command line through the shell and returns its standard output
/// without trailing blanks, line feeds and carriage returns; none when the
/// shell cannot be started.
std::optional<std::string> runCommandGetOutput(const std::string& commandLine);

/// Trims trailing ' ', '\n' and '\r' in place.
void trimCommandOutput(std::string& text);

/// The major version a java prints for "-version" ("8" for 1.8.0_x), "0"
/// when none can be read.
std::string getJavaVersion(const std::string& javaPath);

/// The major version cut from java's version text (see getJavaVersion).
std::string majorVersionFromText(const std::string& text);

/// True when the java's major version is at least the required one.
bool jreMatchesVersionRequirement(const std::string& javaPath, const std::optional<std::string>& required);

/// The same comparison on the two texts (none: the probe found nothing).
bool versionMeetsRequirement(const std::optional<std::string>& version, const std::optional<std::string>& required);

/// The path a symbolic link's target text names, as the kernel reads it: an
/// absolute target as it stands, a relative one from the link's own folder
/// (never from the working folder). Leading "." and ".." steps of the target
/// are taken on that folder's real path; the rest is left to the kernel.
std::string linkTargetPath(const std::string& link, const std::string& target);
