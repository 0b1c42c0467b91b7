#include "macos/jre_bundle_mac.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "support/log.h"
#include "support/paths.h"

namespace {

constexpr std::string_view kBundleSuffix = ".plugin";

void logStep(const std::string& text) { logMessage("[LNS] Running %s\n", text.c_str()); }

// Adds the execute bits without following a link at the path.
void addExecuteBits(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, (info.st_mode & 07777) | 0111);
  close(fd);
}

}  // namespace

std::string aliasJrePath(const std::string& bundlePath) {
  std::string_view path = bundlePath;
  if (path.size() >= kBundleSuffix.size() && path.substr(path.size() - kBundleSuffix.size()) == kBundleSuffix) {
    path.remove_suffix(kBundleSuffix.size());
  }
  return std::string(path);
}

void initOSXJRE(const std::string& bundlePath) {
  logStartSection("OSX JRE initialisation");
  std::string alias = aliasJrePath(bundlePath);
  logMessage("[OSX JRE] Alias JRE path is %s\n", alias.c_str());
  makeDir(alias);

  std::string home;
  setPath(home, bundlePath, "Contents", "Home");
  logStep("move of the entries of " + home + " not beginning with '.' into " + alias);
  for (const std::string& name : folderEntries(home)) {
    if (name[0] == '.') continue;
    std::string from;
    std::string to;
    rename(setPath(from, home, name).c_str(), setPath(to, alias, name).c_str());
  }
  logStep("removal of the hidden files left in " + home);
  for (const std::string& name : folderEntries(home)) {
    std::string path;
    struct stat info {};
    if (name[0] == '.' && lstat(setPath(path, home, name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      unlink(path.c_str());
    }
  }
  logStep("rmdir " + home);
  rmdir(home.c_str());
  logStep("ln -s " + alias + " " + home);
  symlink(alias.c_str(), home.c_str());

  std::string plugin;
  setPath(plugin, bundlePath, "Contents", "MacOS", "JavaAppletPlugin");
  logStep("rm " + plugin);
  unlink(plugin.c_str());
  std::string pluginLibrary;
  setPath(pluginLibrary, alias, "lib", "libnpjp2.dylib");
  logStep("ln -s " + pluginLibrary + " " + plugin);
  symlink(pluginLibrary.c_str(), plugin.c_str());

  std::string spawnHelper;
  setPath(spawnHelper, alias, "lib", "jspawnhelper");
  logStep("chmod a+x " + spawnHelper);
  addExecuteBits(spawnHelper);
  logEndSection("OSX JRE initialisation");
}
