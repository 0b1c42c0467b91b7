/*
 * Hands out the live environment pointer itself, not a copy.
 */
#include "support/spawner.h"

extern char** environ;

char** getEnvP() { return environ; }
