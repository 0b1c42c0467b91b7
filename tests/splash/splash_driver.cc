// Drives the splash from commands on standard input, one a line, so that a
// test can run every case in a fresh process and look at the window between
// steps. After each command it prints "@@done" (the splash prints to the same
// stream, so its messages come before it).
//
//   init | configure PATH | show | hide | cleanup | redraw | progress N
//   buffer N | getbuffer        margin
//   map                         map the window without starting threads
//   origin                      move the window to (0, 0), wholly on screen
//   sync                        round trip on the splash's connection
//   scribble                    fill the window black from outside
//   threads                     print "@threads N" (threads of this process)
//   stress MS                   setProgress from a second thread for MS ms
//                               while this one shows, hides and repaints

#include <X11/Xlib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "splash/splash_x11.h"
#include "tests/fixtures/splash_commands.h"
#include "tests/fixtures/xvfb.h"

namespace {

void stress(int milliseconds) {
  std::atomic<bool> stop{false};
  // The download thread's role: percentages, then back to indeterminate.
  std::thread downloader([&] {
    while (!stop) {
      for (int value = 0; value <= 100 && !stop; value += 7) setProgress(value);
      setProgress(-1);
    }
  });
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  int round = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (++round % 2) {
      hideSplash();
    } else {
      showSplash();
    }
    setSplashBuffer(round % 3);
    redraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  downloader.join();
  showSplash();
}

bool runCommand(const std::string& line) {
  std::istringstream words(line);
  std::string command, argument;
  words >> command;
  std::getline(words >> std::ws, argument);
  if (runSplashCommand(command, argument)) return true;
  if (command == "redraw") {
    redraw();
  } else if (command == "getbuffer") {
    printf("@buffer %d\n", getSplashBuffer());
  } else if (command == "map" || command == "origin" || command == "scribble") {
    Display* display = getDisplay();
    Window window = findSplashWindow(display);
    if (command == "map") {
      XMapWindow(display, window);
    } else if (command == "origin") {
      XMoveWindow(display, window, 0, 0);
    } else {
      GC gc = XCreateGC(display, window, 0, nullptr);
      XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
      XFillRectangle(display, window, gc, 0, 0, 65535, 65535);
      XFreeGC(display, gc);
    }
    XSync(display, False);
  } else if (command == "sync") {
    XSync(getDisplay(), False);
  } else if (command == "stress") {
    stress(std::atoi(argument.c_str()));
  } else if (command == "exit") {
    return false;
  } else {
    printf("@unknown %s\n", command.c_str());
  }
  return true;
}

}  // namespace

int main() {
  // As the runner starts: the test that forks this program ignores SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  std::string line;
  while (std::getline(std::cin, line)) {
    bool more = runCommand(line);
    puts("@@done");
    fflush(stdout);
    if (!more) break;
  }
  return 0;
}
