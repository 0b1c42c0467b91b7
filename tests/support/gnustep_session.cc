#include "tests/support/gnustep_session.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/process.h"

namespace {

std::string base64(const std::string& text) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes form 24 bits, cut into four 6-bit digits: "Man" becomes "TWFu". Adding to i rather
  // than subtracting from size() avoids unsigned wrap-around on short text.
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = unsigned((unsigned char)text[i]) << 16 | unsigned((unsigned char)text[i + 1]) << 8 |
                 (unsigned char)text[i + 2];
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
  }
  // One byte left over gives two digits and "==" ("M" is "TQ=="), two give three digits and "="
  // ("Ma" is "TWE=").
  if (i + 1 == text.size()) {
    unsigned v = unsigned((unsigned char)text[i]) << 16;
    out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == text.size()) {
    unsigned v = unsigned((unsigned char)text[i]) << 16 | unsigned((unsigned char)text[i + 1]) << 8;
    out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

GnustepSession::GnustepSession(bool withDisplay, int width, int height) {
  if (withDisplay) {
    xvfb_ = std::make_unique<Xvfb>(width, height, 24);
    if (!xvfb_->running()) {
      problem_ = "Xvfb did not start";
      return;
    }
  }
  makeDirs(root_.sub("user/Defaults"));
  makeDirs(root_.sub("tmp"));
  writeFile(root_.sub("GNUstep.conf"), "GNUSTEP_USER_DIR=" + root_.sub("user") +
                                           "\nGNUSTEP_USER_DEFAULTS_DIR=" + root_.sub("user/Defaults") +
                                           "\nGNUSTEP_USER_CONFIG_FILE=" + root_.sub("user/GNUstep.conf") + "\n");

  std::vector<std::string> env;
  // An inherited DISPLAY is dropped, so gdnc sees the session's own display or none.
  for (const std::string& e : currentEnvironment())
    if (e.rfind("DISPLAY=", 0) != 0) env.push_back(e);
  for (const std::string& e : environment()) env.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t parent = getpid();
  gdnc_ = fork();
  if (gdnc_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no death signal would come; the changed parent
    // pid shows that case.
    if (getppid() != parent) _exit(1);
    char program[] = "gdnc";
    char noFork[] = "--no-fork";
    // --no-fork keeps gdnc in this process, so gdnc_ stays the pid to signal and reap.
    char* argv[] = {program, noFork, nullptr};
    environ = envp.data();
    execvp("gdnc", argv);
    _exit(127);
  }
  if (gdnc_ < 0 || !waitForName("GDNCServer")) problem_ = "gdnc did not register";
}

GnustepSession::~GnustepSession() {
  if (gdnc_ > 0) {
    kill(gdnc_, SIGTERM);
    int status;
    waitpid(gdnc_, &status, 0);
  }
  // What the programs started on their own (a gdnc of their own, say: it
  // detaches and outlives them) carries the session's TMP.
  endProcessesWithEnvironment(tmpEntry());
}

std::string GnustepSession::display() const { return xvfb_ ? xvfb_->display() : std::string(); }

std::vector<std::string> GnustepSession::environment() const {
  std::vector<std::string> env = {"GNUSTEP_CONFIG_FILE=" + root_.sub("GNUstep.conf"), tmpEntry()};
  if (xvfb_) env.push_back(xvfb_->displayVariable());
  return env;
}

std::string GnustepSession::tmpEntry() const { return "TMP=" + root_.sub("tmp"); }

std::string GnustepSession::namesFolder() const {
  // This path must agree with the TMP value that environment() hands out.
  return root_.sub("tmp/GNUstepSecure" + std::to_string(getuid()) + "/NSMessagePort/names");
}

bool GnustepSession::waitForName(const std::string& name, int timeoutMs) const {
  std::string path = namesFolder() + "/" + base64(name);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The file is looked for before the clock, so even a zero timeout checks once.
  while (!pathExists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
