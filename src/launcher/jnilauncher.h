#pragma once
// Starts a Java main class inside this process through the JNI invocation
// interface. The JVM library is opened at run time; nothing links against it.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Creates the JVM of `jreFolder`, runs `clazz`'s static main(String[]) on the
/// calling thread and destroys the JVM. 0 when main was called (even when it
/// threw), 1 when the launch failed before that.
int launchJavaJNI(const std::string& clazz, const std::string& jreFolder,
                  const std::vector<std::string>& jvmArguments,
                  const std::vector<std::string>& classPath,
                  const std::vector<std::string>& appArguments);

/// "-Djava.class.path=" and the entries joined with ':'; empty without entries.
std::string getClassPathFor(const std::vector<std::string>& entries);

/// A private NUL-terminated copy (length + 1 bytes).
std::unique_ptr<char[]> cloneString(std::string_view text);

/// dlopen handle of the JRE's JVM library, or null (after a log line). Each
/// platform has its own form, with its own candidates.
void* loadJVMLibrary(const std::string& jreFolder);

/// The first of the candidate paths (relative to the folder) that opens with
/// dlopen in lazy mode, logged; null after "Could not load dynamic library".
void* loadFirstJVMLibrary(const std::string& jreFolder, std::initializer_list<const char*> candidates);
