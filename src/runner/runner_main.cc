#include "runner/runner.h"

int main(int argc, char** argv) {
  setRunArguments(argc, argv);
  run(nullptr);
}
