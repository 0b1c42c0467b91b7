#include <linux/magic.h>
#include <sys/vfs.h>

#include "support/root_trust.h"

bool isProcessFileSystem(const std::string& path) {
  struct statfs info {};
  return statfs(path.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}
