/*
 * Passes the command line to run() through globals set beforehand.
 */
#include "runner/runner.h"

int main(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
  run(nullptr);
}
