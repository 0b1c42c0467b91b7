#pragma once
// A relay between one X client and an X server, on a display number of its
// own, that can stop reading from the client as a server that hangs up
// half-way does: the client's next write then fails with EPIPE, and raises
// SIGPIPE.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class XRelay {
 public:
  /// Relays the first connection made to display() to the server of
  /// targetDisplay (":N").
  explicit XRelay(const std::string& targetDisplay);
  ~XRelay();
  XRelay(const XRelay&) = delete;
  XRelay& operator=(const XRelay&) = delete;

  /// ":N"; empty when no display number could be taken.
  const std::string& display() const { return display_; }
  /// Shuts down the reading side of the client's connection.
  void stopReading();
  /// Bytes relayed from the client to the server so far.
  uint64_t clientBytes() const { return clientBytes_; }

 private:
  void run(int targetNumber);

  int listener_ = -1;
  std::atomic<int> client_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> clientBytes_{0};
  std::string display_;
  std::thread thread_;
};
