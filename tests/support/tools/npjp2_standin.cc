// Stands in for a JRE bundle's lib/libnpjp2.dylib, the executable of the
// plug-in bundle: loading it says so on standard output, so a test sees that
// the bundle's executable was really loaded.
#include <cstdio>

__attribute__((constructor)) static void announceLoad() {
  fputs("[npjp2 stand-in] loaded\n", stdout);
  fflush(stdout);
}
