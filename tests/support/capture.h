#pragma once
// What a piece of a test prints to standard output.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

/// Runs body with standard output captured and returns what it printed; the
/// capture ends even when a fatal assertion leaves body early.
template <class Body>
std::string capturedStdout(Body&& body) {
  struct Capture {
    Capture() { testing::internal::CaptureStdout(); }
    ~Capture() {
      if (!taken) testing::internal::GetCapturedStdout();
    }
    bool taken = false;
  } capture;
  body();
  fflush(stdout);
  capture.taken = true;
  return testing::internal::GetCapturedStdout();
}
