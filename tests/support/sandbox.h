#pragma once
// Runs code or programs in a private mount namespace in which the home folder
// of the real user (as the password database gives it) and /opt are bind
// mounts of fresh folders under a temp root, so that nothing touches the
// machine's own home folder or /opt. Needs root (CI and the developers' shells
// run as root).
//
// The build and source trees stay reachable even when they lie under one of
// the replaced folders: they are bound back into place inside the namespace.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

struct SandboxUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  /// Home folder of the user inside the namespace.
  std::string home;
};

class Sandbox {
 public:
  Sandbox();

  /// Folders (outside the namespace) that appear as the home folder and as
  /// /opt inside it.
  std::string homeDir() const { return root_.sub("home"); }
  std::string optDir() const { return root_.sub("opt"); }
  const std::string& root() const { return root_.path(); }
  /// The home folder's path inside the namespace (for root: /root).
  std::string homePath() const { return homePath_; }

  /// Adds a throwaway user to the namespace's password database (a private
  /// copy of /etc/passwd bound over the real one); its home folder is
  /// homePath inside the namespace, made from a fresh folder.
  SandboxUser addUser(const std::string& name, uid_t uid);
  /// Later runs switch to this user after the mounts are made.
  void runAs(const SandboxUser& user) { runAs_ = user; hasRunAs_ = true; }
  /// Mounts /opt read-only inside the namespace.
  void setOptReadOnly(bool readOnly) { optReadOnly_ = readOnly; }
  /// Binds an extra folder (outside path) at `inside` within the namespace.
  void addBind(const std::string& outside, const std::string& inside);

  /// Runs fn in a forked child inside the namespace; returns its exit status,
  /// or 128 + signal number.
  int run(const std::function<int()>& fn) const;

  /// As run, capturing what the child prints.
  ProcessResult capture(const std::function<int()>& fn, RunOptions options = {}) const;

  /// Runs a program inside the namespace.
  ProcessResult runProcess(const std::vector<std::string>& argv, RunOptions options = {}) const;

 private:
  int enter() const;
  /// Options whose child enters the namespace before running anything.
  RunOptions inside(RunOptions options) const;

  TempDir root_;
  std::string homePath_;
  std::vector<std::pair<std::string, std::string>> binds_;
  std::vector<SandboxUser> users_;
  SandboxUser runAs_;
  bool hasRunAs_ = false;
  bool optReadOnly_ = false;
};
