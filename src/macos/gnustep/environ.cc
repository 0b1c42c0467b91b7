/*
 * Hands out the address of environ itself, so a caller still finds the list after setenv has moved
 * it.
 */
#include "crt_externs.h"

#include <unistd.h>

extern "C" char*** _NSGetEnviron(void) { return &environ; }
