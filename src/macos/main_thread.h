#pragma once
// AppKit work of the run thread is carried out on the main thread.

#include <functional>

/// Starts watching for the end of the application's launch; main calls it
/// before the run thread starts.
void watchApplicationLaunch();

/// Blocks a thread other than the main one until the application has
/// finished launching (GNUstep's URL loading started on another thread while
/// the main thread still launches can stall for good).
void waitForApplicationLaunch();

/// Runs work on the main thread and waits until it is done. Work handed over
/// before the application has finished launching waits for that first (an
/// event loop may serve other threads' requests while it is still
/// launching). On the main thread itself the work runs at once.
void runOnMainThread(const std::function<void()>& work);
