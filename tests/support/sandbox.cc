/*
 * Builds the private mount namespace inside a child process. Users, binds and the read-only flag
 * are only recorded on the Sandbox; enter() applies them, and inside() installs it as the
 * beforeExec hook that capture() and runProcess() both pass on, with run() built on capture().
 * Mounts come first and the user switch last, because mounting needs the privileges that the
 * switch gives up.
 */
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace {

std::string homeOfRealUser() {
  struct passwd* pw = getpwuid(getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/root";
}

// Strictly below, by text alone: with folder "/opt", "/opt/x" matches, but "/opt" itself and
// "/optional" do not. Links and trailing slashes are not resolved.
bool isUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

int fail(const char* what, const std::string& path) {
  fprintf(stderr, "sandbox: %s %s: %s\n", what, path.c_str(), strerror(errno));
  return 1;
}

// Starts at index 1 so that a leading slash gives no empty prefix: "/a/b" makes "/a", then "/a/b".
// On failure errno is left set for fail() to print.
int mkdirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    }
  }
  return 0;
}

}  // namespace

Sandbox::Sandbox() : root_("qvsandbox"), homePath_(homeOfRealUser()) {
  makeDirs(root_.sub("home"));
  makeDirs(root_.sub("opt"));
}

SandboxUser Sandbox::addUser(const std::string& name, uid_t uid) {
  SandboxUser user;
  user.name = name;
  user.uid = uid;
  user.gid = uid;
  user.home = root_.sub("users/" + name);
  makeDirs(user.home);
  // The user must be able to reach its home folder below the temp root.
  chmod(root_.path().c_str(), 0755);
  // The umask can narrow the mode given to mkdir, so the parent folder is opened up explicitly.
  chmod(root_.sub("users").c_str(), 0755);
  if (chown(user.home.c_str(), uid, uid) != 0) ADD_FAILURE() << "chown " << user.home;
  users_.push_back(user);
  return user;
}

void Sandbox::addBind(const std::string& outside, const std::string& inside) { binds_.emplace_back(outside, inside); }

int Sandbox::enter() const {
  if (unshare(CLONE_NEWNS) != 0) return fail("unshare", "");
  // A new namespace can still share mount events with the old one; without this step the binds
  // below could show up on the machine itself.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("make private", "/");

  // Trees the tests run from stay reachable although their parent is replaced.
  std::vector<std::string> keep = {QV_SOURCE_DIR, QV_BINARY_DIR};
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) keep.emplace_back(cwd);

  // Home, /opt and every extra bind replace a folder; a kept tree below the
  // replaced folder is held open first and bound back into place afterwards
  // (through /proc/self/fd, since its old path is hidden then).
  std::vector<std::pair<std::string, std::string>> replaced = {{root_.sub("home"), homePath_},
                                                               {root_.sub("opt"), "/opt"}};
  // Extra binds go last, so one that targets a folder below the home folder or /opt lands on top
  // of the replacement instead of being hidden by it.
  replaced.insert(replaced.end(), binds_.begin(), binds_.end());
  for (const auto& [outside, target] : replaced) {
    std::vector<std::pair<int, std::string>> restore;
    for (const std::string& k : keep) {
      if (!isUnder(k, target)) continue;
      int held = open(k.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (held < 0) return fail("open", k);
      restore.emplace_back(held, k);
    }
    if (mkdirs(target) != 0) return fail("mkdir", target);
    if (mount(outside.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return fail("bind", target);
    for (const auto& [held, k] : restore) {
      std::string source = "/proc/self/fd/" + std::to_string(held);
      // The target is already covered here, so these folders are created in the outside folder, as
      // mount points for the kept tree.
      if (mkdirs(k) != 0) return fail("mkdir", k);
      if (mount(source.c_str(), k.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return fail("bind back", k);
      close(held);
    }
    // This has to follow the bind-back loop, which may still create folders in /opt. The flag
    // applies to this one mount, so the outside folder stays writable.
    if (target == "/opt" && optReadOnly_ &&
        mount(nullptr, "/opt", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return fail("read-only", "/opt");
    }
  }
  if (!users_.empty()) {
    std::string passwd = root_.sub("passwd");
    {
      // The inner scope closes both streams, which flushes the copy to disk before it is bound.
      std::ifstream in("/etc/passwd");
      std::ofstream out(passwd);
      out << in.rdbuf();
      for (const SandboxUser& u : users_) {
        out << u.name << ":x:" << u.uid << ":" << u.gid << "::" << u.home << ":/bin/sh\n";
      }
    }
    chmod(passwd.c_str(), 0644);
    if (mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) return fail("bind", "/etc/passwd");
  }
  if (hasRunAs_) {
    // Groups are dropped before the uid, since a process that is no longer root may not change
    // them.
    if (setgroups(0, nullptr) != 0 || setgid(runAs_.gid) != 0 || setuid(runAs_.uid) != 0) {
      return fail("switch user", runAs_.name);
    }
    setenv("HOME", runAs_.home.c_str(), 1);
    setenv("USER", runAs_.name.c_str(), 1);
    setenv("LOGNAME", runAs_.name.c_str(), 1);
  }
  return 0;
}

int Sandbox::run(const std::function<int()>& fn) const {
  ProcessResult result = capture(fn);
  fputs(result.out.c_str(), stdout);
  fputs(result.err.c_str(), stderr);
  // A child killed by signal 9 gives 137.
  return result.signal != 0 ? 128 + result.signal : result.exitCode;
}

RunOptions Sandbox::inside(RunOptions options) const {
  auto previous = options.beforeExec;
  // The caller's own hook runs after enter(), so it sees the new mounts and the switched user; it
  // is skipped when enter() fails. The lambda holds this, so the Sandbox must outlive the options.
  options.beforeExec = [this, previous]() {
    int entered = enter();
    if (entered != 0) return entered;
    return previous ? previous() : 0;
  };
  return options;
}

ProcessResult Sandbox::capture(const std::function<int()>& fn, RunOptions options) const {
  return forkAndCapture(fn, inside(std::move(options)));
}

ProcessResult Sandbox::runProcess(const std::vector<std::string>& argv, RunOptions options) const {
  // The leading :: picks the free function; without it the name would resolve to this member.
  return ::runProcess(argv, inside(std::move(options)));
}
