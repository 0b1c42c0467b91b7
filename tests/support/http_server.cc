/*
 * Runs a Python HTTP server as a child process and steers it through a temp folder both can reach.
 * The constructor passes the folder to the script and reads the chosen port from the child's
 * standard output. After that the two sides meet only in files: content and gate markers go in,
 * the request log comes out. The destructor ends the child and reaps it.
 */
#include "tests/support/http_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

LocalHttpServer::LocalHttpServer() {
  chmod(root_.path().c_str(), 0755);
  int fds[2];
  if (pipe(fds) != 0) abort();
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::string script = std::string(QV_SOURCE_DIR) + "/tests/runner/http_test_server.py";
    execlp("python3", "python3", script.c_str(), root_.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent must drop its own write end, or the read loop below would never see end of file
  // when the child exits without printing a line.
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  port_ = atoi(line.c_str());
  if (port_ == 0) ADD_FAILURE() << "the HTTP test server did not start";
}

LocalHttpServer::~LocalHttpServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::serve(const std::string& name, const std::string& content) const {
  writeFile(root_.sub(name), content);
}

void LocalHttpServer::serveFile(const std::string& name, const std::string& sourceFile) const {
  if (symlink(sourceFile.c_str(), root_.sub(name).c_str()) != 0) ADD_FAILURE() << "symlink " << sourceFile;
}

void LocalHttpServer::openGate(const std::string& name) const { writeFile(root_.sub(name + ".open"), ""); }

std::string LocalHttpServer::requests() const {
  return pathExists(root_.sub("requests.log")) ? readFile(root_.sub("requests.log")) : "";
}

// Port 0 in the zeroed address lets the kernel pick a free port; getsockname must read it back
// before close gives it up.
int closedLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

