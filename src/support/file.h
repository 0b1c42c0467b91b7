#pragma once
// Files that are closed when they go out of scope, and files that are only
// ever created, never opened through a name someone else put in place.

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

/// An open file descriptor, closed when it goes out of scope; -1 for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Creates a new file for writing with the mode (the umask applies). Null,
/// with errno set, when anything exists at the name, a symbolic link
/// included: the file is never one that was there before.
File createNewFile(const std::string& path, mode_t mode);
