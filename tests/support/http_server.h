#pragma once
// A real HTTP server on 127.0.0.1 (tests/runner/http_test_server.py) on a
// port of its own, for the runner's downloads.

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

/// /files/<name> serves root()/<name>; the server's other paths answer
/// slowly, without a length, or with 404 (see the script).
class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  /// "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string& path) const;
  /// The update base URL of the served files (ends with '/').
  std::string base() const { return url("/files/"); }
  int port() const { return port_; }
  void serve(const std::string& name, const std::string& content) const;
  void serveFile(const std::string& name, const std::string& sourceFile) const;
  /// Lets the requests of /gate/<name> through, those waiting and later ones.
  void openGate(const std::string& name) const;
  /// The request paths so far, one a line.
  std::string requests() const;

 private:
  TempDir root_{"qvhttp"};
  pid_t pid_ = -1;
  int port_ = 0;
};

/// A loopback port nobody listens on.
int closedLoopbackPort();
