#pragma once
// The launcher program: a java-like command line, the launcher tail of its own
// file, the JRE of the install layout, and the JNI launch on a worker thread.

#include <optional>
#include <string>
#include <vector>

#include "support/tail.h"

// Set on the main thread before the worker starts; only read afterwards.
extern std::optional<std::string> clazz;
extern std::vector<std::string> jvmArguments;
extern std::vector<std::string> classPathArray;
extern std::vector<std::string> appArguments;
extern std::string jreFolder;
extern std::vector<unsigned char> marker;

// The ten fields of the launcher tail (no Required Java Version).
extern TailFields tail;

/// The launcher's whole run; ends the process.
[[noreturn]] void runLauncher(int argc, char** argv);

/// Fills clazz, the JVM options, the class path and the application
/// arguments. False when "-cp"/"-classpath" ends the command line.
bool parseArguments(int argc, char** argv);

/// The non-empty pieces between separators; the text itself when it holds no
/// separator (the empty text included).
std::vector<std::string> split(const std::string& text, char separator);

/// Reads and logs the launcher tail of the file at path; exits with 1 when the
/// file does not open or holds no tail marker.
void extractTail(const char* path);

/// Logs one tail field, cut to 99 characters.
void printTruncated(const char* label, const char* value);

/// The JRE name: the master folder's QVApps/JreNameOverride, else "Mac64JRE".
std::string getJREName(const std::string& masterFolder);

/// The worker thread: runs the JNI launch and ends the process with its result.
void* run(void*);

/// Every end of a launcher run goes through here.
[[noreturn]] void exitLauncher(int status);
