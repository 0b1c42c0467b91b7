#include "tests/support/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

int opensDuring(const std::string& path, const std::function<void()>& body) {
  const int watcher = inotify_init1(IN_NONBLOCK);
  if (watcher < 0) return -1;
  if (inotify_add_watch(watcher, path.c_str(), IN_OPEN | IN_ACCESS) < 0) {
    close(watcher);
    return -1;
  }
  body();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_OPEN) ++opens;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watcher);
  return opens;
}
