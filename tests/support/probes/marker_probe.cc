// Prints both markers in hex, as built at run time.
#include <cstdio>

#include "support/markers.h"

int main() {
  for (unsigned char b : allocAndInitMarker()) printf("%02x", b);
  printf("\n");
  unsigned char params[kParamsMarkerLength];
  initParamsMarker(params);
  for (unsigned char b : params) printf("%02x", b);
  printf("\n");
  return 0;
}
