// Linux: the Params block and the wrapper tail are both appended to the
// runner's own file.
#include <cstdio>

#include "runner/runner.h"
#include "support/log.h"

// The Params are read into the context before the tail is, so runFromTail starts with whatever
// they set.
void extractWrapperTail(const char* programPath, int count, char** arguments, int fullCount, char** fullVector,
                        bool prepareOnly) {
  RunContext& context = beginRun(programPath, count, arguments, fullCount, fullVector, prepareOnly);

  FILE* stream = fopen(programPath, "rb");
  if (stream == nullptr) {
    logMessage("[Extractor] *********************** Failed to extract wrapper params - couldn't open file %s\n",
               programPath);
    exitRun(1);
  }
  readParamsBlock(context, stream);
  fclose(stream);

  // A second open puts the stream back at offset 0, wherever readParamsBlock left the first one.
  stream = fopen(programPath, "rb");
  if (stream == nullptr) {
    logMessage("[Extractor] ************************* Failed to extract wrapper tail - couldn't open file %s\n",
               programPath);
    exitRun(1);
  }
  // The search and runFromTail share this stream, so its position carries over from one to the
  // other.
  if (!findTailMarker(stream)) exitRun(1);
  runFromTail(context, stream);
}
