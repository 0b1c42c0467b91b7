#include "runner/jreutils.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/log.h"
#include "support/paths.h"
#include "support/spawner.h"

void millisleep(long long milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{};
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  // The remainder below one second becomes nanoseconds: 1500 ms gives 1 s and 500000000 ns. A
  // signal can end the sleep early, and the rest is not made up.
  wait.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
  nanosleep(&wait, nullptr);
}

int getJustMillis() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) return 0;
  return static_cast<int>(now.tv_usec / 1000);
}

long getCurrentTimeMillis() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) return 0;
  // Unsigned arithmetic: on 32-bit builds the count wraps instead of overflowing.
  unsigned long millis = static_cast<unsigned long>(now.tv_sec) * 1000UL + static_cast<unsigned long>(now.tv_usec / 1000);
  return static_cast<long>(millis);
}

std::string javaFromHome(const std::string& jreFolder, std::initializer_list<const char*> toHome) {
  std::string path = jreFolder;
  for (const char* part : toHome) pathcat(path, part);
  pathcat(path, "bin");
  pathcat(path, "java");
  // The path is returned even when the mode change fails, so a result does not prove that the
  // program exists.
  if (chmod(path.c_str(), 0755) != 0) logError("Error setting java to executable!\n");
  return path;
}

std::string unpack200FromHome(const std::string& jreFolder, std::initializer_list<const char*> toHome) {
  std::string path = jreFolder;
  printf("[Locating UP200] %s\n", path.c_str());
  for (const char* part : toHome) pathcat(path, part);
  pathcat(path, "bin");
  printf("[Locating UP200] %s\n", path.c_str());
  pathcat(path, "unpack200");
  if (chmod(path.c_str(), 0755) != 0) logError("Error setting unpack200 to executable!\n");
  printf("[Locating UP200] Result is %s\n", path.c_str());
  fflush(stdout);
  return path;
}

void trimCommandOutput(std::string& text) {
  while (!text.empty()) {
    char last = text.back();
    if (last != ' ' && last != '\n' && last != '\r') break;
    text.pop_back();
  }
}

namespace {

// Reads the stream to its end in pieces of at most 6 characters, keeping the
// first kCommandOutputLimit of them.
std::string readOutput(FILE* stream) {
  std::string result;
  char piece[7];
  while (fgets(piece, sizeof piece, stream) != nullptr) {
    // Past the limit the loop goes on reading and drops the characters, so a child with much
    // output is not stuck on a full pipe.
    for (const char* c = piece; *c != '\0' && result.size() < kCommandOutputLimit; ++c) result.push_back(*c);
  }
  trimCommandOutput(result);
  return result;
}

}  // namespace

std::optional<std::string> runCommandGetOutput(const std::string& commandLine) {
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output = readOutput(pipe);
  pclose(pipe);
  return output;
}

std::string majorVersionFromText(const std::string& text) {
  size_t quote = text.find('"');
  // "0" stands for an unreadable version and compares lower than any real one.
  if (quote == std::string::npos) return "0";
  // Up to Java 8 the major version follows "1." ("1.8.0_392"); since Java 9
  // the text begins with it ("17.0.15").
  size_t start = text.compare(quote + 1, 2, "1.") == 0 ? quote + 3 : quote + 1;
  size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // The text "1.8.0_392" in quotes gives "8", and "17.0.15" gives "17". A quote with no digit
  // after it gives "0".
  return end > start ? text.substr(start, end - start) : "0";
}

std::string getJavaVersion(const std::string& javaPath) {
  // java prints its version on standard error: both streams are gathered.
  int fds[2];
  if (pipe(fds) != 0) return "0";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::string program = javaPath;
  std::string argument = "-version";
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, getEnvP());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading. While it stayed open, the read would
  // never see the end of the stream.
  close(fds[1]);
  if (started != 0) {
    close(fds[0]);
    return "0";
  }
  FILE* stream = fdopen(fds[0], "r");
  std::string output;
  if (stream != nullptr) {
    output = readOutput(stream);
    fclose(stream);
  } else {
    close(fds[0]);
  }
  // The child is collected so that it does not stay a zombie. Its exit status is not looked at;
  // only the printed text counts.
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return majorVersionFromText(output);
}

bool versionMeetsRequirement(const std::optional<std::string>& version, const std::optional<std::string>& required) {
  if (!version || !required) {
    logMessage("[Extractor] Versions for JREs could not be detected (%d,%d)\n", version ? 0 : 1, required ? 0 : 1);
    return false;
  }
  logMessage("[Extractor] Checking JRE version requirements: %s vs required %s\n", version->c_str(), required->c_str());
  // Compared as numbers, because as text "8" would rank above "17". Text without leading digits
  // counts as 0.
  return strtol(version->c_str(), nullptr, 10) >= strtol(required->c_str(), nullptr, 10);
}

bool jreMatchesVersionRequirement(const std::string& javaPath, const std::optional<std::string>& required) {
  // A failed probe arrives here as "0", not as none, so only a missing requirement takes the
  // "could not be detected" path.
  return versionMeetsRequirement(getJavaVersion(javaPath), required);
}

std::string linkTargetPath(const std::string& link, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target;
  size_t slash = link.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return folder + "/" + target;
  folder = real;
  free(real);
  std::string rest = target;
  for (;;) {
    if (rest.rfind("./", 0) == 0) {
      rest.erase(0, 2);
    } else if (rest == ".." || rest.rfind("../", 0) == 0) {
      size_t up = folder.rfind('/');
      folder = up == 0 || up == std::string::npos ? "/" : folder.substr(0, up);
      rest.erase(0, rest.size() > 2 ? 3 : 2);
    } else {
      break;
    }
  }
  if (rest.empty()) return folder;
  return folder == "/" ? "/" + rest : folder + "/" + rest;
}
