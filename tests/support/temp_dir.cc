/*
 * Creates, reads, lists and removes files and folders for tests. Most errors are reported with
 * ADD_FAILURE, which marks the running test as failed but lets it go on, so callers still get a
 * value back. TempDir ties a uniquely named folder to an object's lifetime and leaves the cleanup
 * to removeTree().
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

TempDir::TempDir(const char* prefix) {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset; the default prefix then gives "/tmp/qvtest-XXXXXX". mkdtemp
  // overwrites the X characters in place, hence the writable, zero-terminated buffer.
  std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  if (!path_.empty()) removeTree(path_);
}

std::string TempDir::sub(const std::string& relative) const { return path_ + "/" + relative; }

// Works depth first, since rmdir takes only empty folders. lstat looks at a link itself, so a link
// to a folder is unlinked and its target stays untouched. A missing path is no error.
void removeTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);  // a test may have made it read-only
    if (DIR* dir = opendir(path.c_str())) {
      while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        removeTree(path + "/" + name);
      }
      closedir(dir);
    }
    // EBUSY means that something is still mounted here. The lazy unmount detaches it even while in
    // use, after which the folder can be removed.
    if (rmdir(path.c_str()) != 0 && errno == EBUSY) {
      umount2(path.c_str(), MNT_DETACH);
      rmdir(path.c_str());
    }
  } else {
    unlink(path.c_str());
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& path, const std::string& content, int mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) {
    ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
    return;
  }
  size_t done = 0;
  while (done < content.size()) {
    // write may take only part of the data, so the loop continues from what is done.
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "short write " << path;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The mode given to open is cut by the umask and ignored for an existing file; this sets it
  // exactly.
  fchmod(fd, mode);
  close(fd);
}

// A dangling symbolic link counts as existing, while isDirectory() follows links and so accepts a
// link to a folder.
bool pathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string prefix = path.substr(0, i);
      // EEXIST is tolerated in case the folder appears between the check and mkdir.
      if (!isDirectory(prefix) && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "mkdir " << prefix << ": " << strerror(errno);
        return;
      }
    }
  }
}

// A folder that cannot be opened gives an empty list without failing the test. Sorting makes the
// result independent of the order readdir uses.
std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}
