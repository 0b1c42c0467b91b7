/*
 * Turns captured standard error into lists of NSLog messages and builds the environments for
 * programs of a session. The message functions share nslogLines, which splits a line into process
 * id and message; the Latin-1 one recodes its input to UTF-8 first. The environments build on each
 * other: current entries, then the session's, then the encoding.
 */
#include "tests/macos/macos_test_util.h"

#include <sstream>

namespace {

// Each NSLog line's process id and message.
std::vector<std::pair<std::string, std::string>> nslogLines(const std::string& err) {
  std::vector<std::pair<std::string, std::string>> found;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line)) {
    size_t open = line.find('[');
    size_t close = line.find("] ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) continue;
    // For "probe[42:43] [Probe] hi" ids is "42:43", giving the pair "42" and "[Probe] hi". Lines
    // without this shape are skipped.
    std::string ids = line.substr(open + 1, close - open - 1);
    size_t colon = ids.find(':');
    if (colon == std::string::npos) continue;
    found.emplace_back(ids.substr(0, colon), line.substr(close + 2));
  }
  return found;
}

}  // namespace

std::vector<std::string> nslogMessages(const std::string& err) {
  std::vector<std::string> messages;
  for (const auto& [pid, message] : nslogLines(err)) messages.push_back(message);
  return messages;
}

std::vector<std::string> firstProcessNslogMessages(const std::string& err) {
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, std::string>> lines = nslogLines(err);
  for (const auto& [pid, message] : lines) {
    // front() is reached only inside the loop, so an empty list is fine.
    if (pid == lines.front().first) messages.push_back(message);
  }
  return messages;
}

std::vector<std::string> latin1NslogMessages(const std::string& err) {
  std::string utf8;
  for (unsigned char c : err) {
    if (c < 0x80) {
      utf8.push_back(char(c));
    } else {
      // Latin-1 values equal the code points: 0xe9 becomes 0xc3 0xa9.
      utf8.push_back(char(0xc0 | (c >> 6)));
      utf8.push_back(char(0x80 | (c & 0x3f)));
    }
  }
  return nslogMessages(utf8);
}

int countOf(const std::vector<std::string>& list, const std::string& text) {
  int count = 0;
  for (const std::string& entry : list)
    if (entry == text) ++count;
  return count;
}

std::vector<std::string> sessionEnvironment(const GnustepSession& session) {
  std::vector<std::string> env;
  // The inherited display is left out so that it cannot compete with the session's entries.
  for (const std::string& e : currentEnvironment())
    if (e.rfind("DISPLAY=", 0) != 0) env.push_back(e);
  for (const std::string& e : session.environment()) env.push_back(e);
  return env;
}

std::vector<std::string> latin1SessionEnvironment(const GnustepSession& session) {
  std::vector<std::string> env = sessionEnvironment(session);
  env.push_back(kLatin1Strings);
  return env;
}

ProcessResult runInSession(const GnustepSession& session, const std::vector<std::string>& argv) {
  RunOptions options;
  options.env = sessionEnvironment(session);
  return runProcess(argv, options);
}
