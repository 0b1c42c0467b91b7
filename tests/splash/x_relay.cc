/*
 * Passes bytes between one X client and an X server over abstract Unix sockets. The constructor
 * takes a free display number and starts a thread in run(), which waits for a client, connects to
 * the target and copies both ways until both directions have ended or stop_ is set. Other threads
 * may call stopReading() and clientBytes() meanwhile, so the state behind them is atomic.
 */
#include "tests/splash/x_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Xlib connects to a local display through this abstract socket name first.
sockaddr_un abstractAddress(int number, socklen_t* length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  // An abstract name follows a leading zero byte, left by the initialisation above. The length
  // counts that byte and the name but no terminator, because each counted byte is part of the
  // name.
  memcpy(address.sun_path + 1, name.data(), name.size());
  *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Copies what is there, counting it; false once the source is done.
bool forward(int from, int to, std::atomic<uint64_t>& count) {
  char buffer[65536];
  ssize_t n = read(from, buffer, sizeof buffer);
  if (n <= 0) return false;
  count += uint64_t(n);
  for (ssize_t sent = 0; sent < n;) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test process.
    ssize_t m = send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
    if (m <= 0) return false;
    sent += m;
  }
  return true;
}

}  // namespace

XRelay::XRelay(const std::string& targetDisplay) {
  int target = std::stoi(targetDisplay.substr(1));
  // Display numbers far above those Xvfb picks for itself.
  for (int number = 900; number < 1000 && listener_ < 0; ++number) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length;
    sockaddr_un address = abstractAddress(number, &length);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(s, 1) == 0) {
      listener_ = s;
      display_ = ":" + std::to_string(number);
    } else {
      close(s);
    }
  }
  if (listener_ >= 0) thread_ = std::thread([this, target] { run(target); });
}

XRelay::~XRelay() {
  stop_ = true;
  // run() checks stop_ between polls of at most 50 ms. The listener is closed only after the join
  // because the thread still uses it.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

void XRelay::stopReading() {
  int client = client_;
  if (client >= 0) shutdown(client, SHUT_RD);
}

void XRelay::run(int targetNumber) {
  pollfd waiting{listener_, POLLIN, 0};
  while (!stop_ && poll(&waiting, 1, 50) == 0) {
  }
  if (stop_) return;
  int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length;
  sockaddr_un address = abstractAddress(targetNumber, &length);
  if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (client >= 0) close(client);
    close(server);
    return;
  }
  client_ = client;
  bool clientOpen = true, serverOpen = true;
  std::atomic<uint64_t> serverBytes{0};
  while (!stop_ && (clientOpen || serverOpen)) {
    // poll skips negative descriptors, so a direction that has ended no longer wakes the loop
    // while the other goes on.
    pollfd fds[2] = {{clientOpen ? client : -1, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}};
    if (poll(fds, 2, 50) <= 0) continue;
    if (fds[0].revents && !forward(client, server, clientBytes_)) clientOpen = false;
    if (fds[1].revents && !forward(server, client, serverBytes)) serverOpen = false;
  }
  client_ = -1;
  close(client);
  close(server);
}
