// Drives the log facility from a fresh process, so that its process-wide
// state starts as in a real program. Commands, one per argument:
//   msg:TEXT      logMessage("%s", TEXT) (TEXT taken literally, \n = line end)
//   error:TEXT    logError("%s", TEXT)
//   start:NAME    logStartSection(NAME)
//   end:NAME      logEndSection(NAME)
//   file:PATH     setFileToLogTo(fopen(PATH, "w"))
//   nofile        setFileToLogTo(nullptr)
//   close         closeLoggedFile()
//   sleep:MS      sleep that many milliseconds

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/log.h"

static std::string unescape(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      out.push_back('\n');
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string command = argv[i];
    std::string arg = command.find(':') == std::string::npos ? "" : unescape(command.c_str() + command.find(':') + 1);
    std::string verb = command.substr(0, command.find(':'));
    if (verb == "msg") {
      logMessage("%s", arg.c_str());
    } else if (verb == "error") {
      logError("%s", arg.c_str());
    } else if (verb == "start") {
      logStartSection(arg.c_str());
    } else if (verb == "end") {
      logEndSection(arg.c_str());
    } else if (verb == "file") {
      setFileToLogTo(fopen(arg.c_str(), "w"));
    } else if (verb == "nofile") {
      setFileToLogTo(nullptr);
    } else if (verb == "close") {
      closeLoggedFile();
    } else if (verb == "sleep") {
      long ms = atol(arg.c_str());
      struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
      nanosleep(&ts, nullptr);
    }
  }
  return 0;
}
