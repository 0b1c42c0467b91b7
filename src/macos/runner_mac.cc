// macOS: inside an application bundle the Params block lies among the
// bundle's resources, and the wrapper tail is appended to the executable or,
// when the executable carries none, lies in Resources/Tail (without its
// marker).
#include <cstdio>
#include <string>
#include <vector>

#include "runner/runner.h"
#include "support/log.h"
#include "support/markers.h"
#include "support/paths.h"
#include "support/streamutils.h"

namespace {

// The buffers of the two resource paths; a longer path is refused.
constexpr size_t kParamsFilePathLimit = 2047;
constexpr size_t kTailFilePathLimit = 1023;

std::string findParamsFile(const std::string& exeFolder) {
  std::string path;
  setPath(path, exeFolder, "..", "Resources", "AppParams.excludefromsigning");
  if (path.size() <= kParamsFilePathLimit && doesFileExist(path)) return path;
  return setPath(path, exeFolder, "..", "Resources", "params.lproj", "locversion.plist");
}

FILE* openResource(const std::string& path, size_t limit) {
  return path.size() <= limit ? fopen(path.c_str(), "rb") : nullptr;
}

}  // namespace

std::string runnerFilePath(const RunContext& context) { return getAbsoluteExePath(context.programName()); }

FILE* openParamsBlock(RunContext& context) {
  std::string exeFolder = getAbsoluteExeDir(context.absolutePath);
  logMessage("[Extractor] The executable dir is %s\n", exeFolder.c_str());
  FILE* params = openResource(findParamsFile(exeFolder), kParamsFilePathLimit);
  if (params == nullptr) {
    logMessage("[Extractor] *********************** Failed to extract wrapper params - couldn't open params file\n");
    exitRun(1);
  }
  unsigned char paramsMarker[kParamsMarkerLength];
  initParamsMarker(paramsMarker);
  if (scanToMarker(params, paramsMarker, kParamsMarkerLength, "Params") < 0) exitRun(1);
  return params;
}

FILE* openWrapperTail(RunContext& context, FILE* params) {
  fclose(params);
  std::string exeFolder = getAbsoluteExeDir(context.absolutePath);
  // The bundle's executable, by the path the system started it through.
  FILE* stream = fopen(context.programName(), "rb");
  if (stream == nullptr) {
    logMessage("[Extractor] ************************* Failed to extract wrapper tail - couldn't open file %s\n",
               context.programName());
    exitRun(1);
  }
  std::vector<unsigned char> tailMarker = allocAndInitMarker();
  if (scanToMarker(stream, tailMarker.data(), kTailMarkerLength, "Tail") >= 0) {
    logMessage("[Extractor] Found tail marker\n");
    return stream;
  }
  logMessage("[Extractor] The executable dir is %s\n", exeFolder.c_str());
  std::string tailFile;
  setPath(tailFile, exeFolder, "..", "Resources", "Tail");
  logMessage("[Extractor] No tail found. Trying %s\n", tailFile.c_str());
  // The executable's stream stays open, unused, until the process ends.
  stream = openResource(tailFile, kTailFilePathLimit);
  if (stream == nullptr) {
    logMessage("[Extractor] ************************* Failed to extract wrapper tail - couldn't open file %s\n",
               tailFile.c_str());
    exitRun(1);
  }
  return stream;
}
