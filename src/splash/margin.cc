// The margin around the splash image, shared by every splash form.
#include <atomic>

#include "splash/splash.h"

namespace {

// Set by the run's start-up, read by the splash threads at every repaint.
std::atomic<int> splashBuffer{0};

}  // namespace

void setSplashBuffer(int pixels) { splashBuffer = pixels; }

int getSplashBuffer() { return splashBuffer; }
