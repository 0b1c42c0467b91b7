/*
 * A new file is opened as a descriptor, which Fd closes on failure, and handed to a stdio stream
 * on success.
 */
#include "support/file.h"

#include <fcntl.h>
#include <unistd.h>

void Fd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

File createNewFile(const std::string& path, mode_t mode) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return File();
  FILE* stream = fdopen(fd.get(), "wb");
  if (stream == nullptr) return File();
  fd.release();
  return File(stream);
}
