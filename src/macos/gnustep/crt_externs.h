#pragma once
// What GNUstep lacks of the Mac's <crt_externs.h>: the process environment.

#ifdef __cplusplus
extern "C" {
#endif

/// The address of the process's environment list (environ here).
char*** _NSGetEnviron(void);

#ifdef __cplusplus
}
#endif
