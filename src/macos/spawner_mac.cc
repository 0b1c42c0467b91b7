/*
 * Reads the list pointer anew on each call, so it follows changes to the environment.
 */
#include "support/spawner.h"

#include <crt_externs.h>

char** getEnvP() { return *_NSGetEnviron(); }
