#pragma once
// A private GNUstep setting for a test of the macOS runner's programs: a
// configuration file of its own (user folders below a temp folder), its own
// TMP (where GNUstep keeps its message ports and names), a gdnc started with
// that environment and ended by its PID, and an Xvfb. Without them GNUstep
// programs share ~/GNUstep and /tmp/GNUstepSecure<uid>, and the first one
// started spawns a gdnc that outlives the test. The session ends every
// process that still carries its TMP when it ends.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

class GnustepSession {
 public:
  /// withDisplay false leaves DISPLAY unset for the programs.
  explicit GnustepSession(bool withDisplay = true, int width = 1280, int height = 1024);
  ~GnustepSession();
  GnustepSession(const GnustepSession&) = delete;
  GnustepSession& operator=(const GnustepSession&) = delete;

  /// Empty when the session is ready, else what did not come up.
  const std::string& problem() const { return problem_; }
  /// ":N", empty without a display.
  std::string display() const;
  /// "NAME=value" entries to add to a program's environment (DISPLAY,
  /// GNUSTEP_CONFIG_FILE, TMP).
  std::vector<std::string> environment() const;
  /// Waits until a program of this session has registered the name with
  /// GNUstep's name server (an application registers its process name).
  bool waitForName(const std::string& name, int timeoutMs = 20000) const;
  const std::string& root() const { return root_.path(); }
  /// "TMP=..." as the programs get it: every process of the session has it.
  std::string tmpEntry() const;

 private:
  std::string namesFolder() const;

  TempDir root_{"qvgnustep"};
  std::unique_ptr<Xvfb> xvfb_;
  pid_t gdnc_ = -1;
  std::string problem_;
};
