// Stands in for a graphical elevation utility (gksudo, kdesudo, beesu,
// pkexec, or a macOS bundle's elev_mac; the name it is called by says which).
// Installed setuid root by the tests: it appends its argument vector to the
// file named by QV_ELEVATION_RECORD (entries separated by 0 bytes, one line
// per call), then runs the command as root the way the real utility would
// take it: its own option (elev_mac: the "--prompt=" text) dropped and, for
// gksudo, kdesudo and beesu, "\ " read as a blank. With
// QV_ELEVATION_CANCEL set it stands for a cancelled prompt and exits 1.
// QV_ELEVATION_WHILE_PROMPT="<uid> <program>" runs the program as that user
// and waits for it before the command runs: what another user does while
// the password prompt is up.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string unescapeBlanks(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ' ') continue;
    plain.push_back(text[i]);
  }
  return plain;
}

void record(int argc, char** argv) {
  const char* path = getenv("QV_ELEVATION_RECORD");
  if (path == nullptr) return;
  FILE* out = fopen(path, "ab");
  if (out == nullptr) return;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) fputc('\0', out);
    fputs(argv[i], out);
  }
  fputc('\n', out);
  fclose(out);
}

void whilePromptIsUp() {
  const char* what = getenv("QV_ELEVATION_WHILE_PROMPT");
  if (what == nullptr) return;
  char* program = nullptr;
  uid_t uid = static_cast<uid_t>(strtoul(what, &program, 10));
  pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", program + 1, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  record(argc, argv);
  if (getenv("QV_ELEVATION_CANCEL") != nullptr) return 1;
  whilePromptIsUp();
  std::string name = argv[0];
  name = name.substr(name.rfind('/') + 1);
  int first = 1;
  if ((name == "gksudo" && argc > 1 && strcmp(argv[1], "-k") == 0) ||
      (name == "beesu" && argc > 1 && strcmp(argv[1], "-m") == 0) ||
      (name == "elev_mac" && argc > 1 && strncmp(argv[1], "--prompt=", 9) == 0)) {
    first = 2;
  }
  bool takesEscapes = name != "pkexec" && name != "elev_mac";
  if (first >= argc) return 2;
  std::vector<std::string> command;
  for (int i = first; i < argc; ++i) command.push_back(takesEscapes ? unescapeBlanks(argv[i]) : argv[i]);
  if (setgid(0) != 0 || setuid(0) != 0) {
    perror("elevation stand-in: setuid");
    return 3;
  }
  std::vector<char*> args;
  for (std::string& c : command) args.push_back(c.data());
  args.push_back(nullptr);
  execv(args[0], args.data());
  perror("elevation stand-in: execv");
  return 4;
}
