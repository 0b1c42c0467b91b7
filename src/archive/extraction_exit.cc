/*
 * Pushes out buffered standard output, then ends the process with the given status.
 */
#include "archive/extraction_exit.h"

#include <cstdio>
#include <cstdlib>

void exitFromExtraction(int status) {
  fflush(stdout);
  exit(status);
}
