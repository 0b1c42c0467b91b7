// macOS: inside an application bundle the Params block lies among the
// bundle's resources, and the wrapper tail is appended to the executable or,
// when the executable carries none, lies in Resources/Tail (without its
// marker).
#include <cstdio>
#include <string>

#include "runner/runner.h"
#include "support/log.h"
#include "support/paths.h"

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

void extractWrapperTail(const char* programPath, int count, char** arguments, int fullCount, char** fullVector,
                        bool prepareOnly) {
  RunContext& context = beginRun(programPath, count, arguments, fullCount, fullVector, prepareOnly);
  std::string exeFolder = getAbsoluteExeDir(context.absolutePath);
  logMessage("[Extractor] The executable dir is %s\n", exeFolder.c_str());

  FILE* params = openResource(findParamsFile(exeFolder), kParamsFilePathLimit);
  if (params == nullptr) {
    logMessage("[Extractor] *********************** Failed to extract wrapper params - couldn't open params file\n");
    exitRun(1);
  }
  readParamsBlock(context, params);
  fclose(params);

  FILE* stream = fopen(programPath, "rb");
  if (stream == nullptr) {
    logMessage("[Extractor] ************************* Failed to extract wrapper tail - couldn't open file %s\n",
               programPath);
    exitRun(1);
  }
  if (!findTailMarker(stream)) {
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
  }
  runFromTail(context, stream);
}
