// Linux: the Params block and the wrapper tail are both appended to the
// runner's own file, which is read through the file the kernel started,
// never through a name looked up in the working folder. One pass over it
// finds both markers.
#include <cstdio>
#include <vector>

#include "runner/runner.h"
#include "support/log.h"
#include "support/markers.h"
#include "support/self.h"
#include "support/streamutils.h"

namespace {

// Where the tail lies, found by the same pass as the Params block.
long tailStart = -1;

}  // namespace

std::string runnerFilePath(const RunContext&) { return ownExecutablePath(); }

FILE* openParamsBlock(RunContext&) {
  FILE* stream = fopen(ownExecutable(), "rb");
  if (stream == nullptr) {
    logMessage("[Extractor] *********************** Failed to extract wrapper params - couldn't open file %s\n",
               ownExecutable());
    exitRun(1);
  }
  unsigned char paramsMarker[kParamsMarkerLength];
  initParamsMarker(paramsMarker);
  std::vector<unsigned char> tailMarker = allocAndInitMarker();
  MarkerScan scans[] = {{paramsMarker, kParamsMarkerLength}, {tailMarker.data(), kTailMarkerLength}};
  scanToMarkers(stream, scans, 2);
  if (scans[0].end < 0) {
    logMissingMarker("Params");
    exitRun(1);
  }
  tailStart = scans[1].end;
  fseek(stream, scans[0].end, SEEK_SET);
  return stream;
}

FILE* openWrapperTail(RunContext&, FILE* stream) {
  if (tailStart < 0) {
    logMissingMarker("Tail");
    exitRun(1);
  }
  fseek(stream, tailStart, SEEK_SET);
  logMessage("[Extractor] Found tail marker\n");
  return stream;
}
