#include "support/tail.h"

#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/streamutils.h"

namespace {

constexpr size_t kFieldSize = 1024;
constexpr size_t kPublicKeyFieldSize = 8192;
constexpr size_t kUpdateUrlFieldSize = 5000;
constexpr size_t kOverrideFieldSize = 500;

}  // namespace

void readTailFields(FILE* stream, TailKind kind, TailFields& tail) {
  tail.appName = readString(stream, "App Name", kFieldSize);
  tail.appVersion = readString(stream, "App Version", kFieldSize);
  tail.jreVersion = readString(stream, "JRE Version", kFieldSize);
  tail.guVersion = readString(stream, "GU Version", kFieldSize);
  tail.minSplashMs = readString(stream, "Min Splash MS", kFieldSize);
  tail.publicKeyHex = readString(stream, "Signature Public Key", kPublicKeyFieldSize);
  tail.canOverrideSplash = readString(stream, "Can Override Splash", kFieldSize);
  tail.installType = readString(stream, "Install Type", kFieldSize);
  tail.silentParameter = readString(stream, "Silent Parameter", kFieldSize);
  if (kind == TailKind::Runner) tail.requiredJavaVersion = readString(stream, "Required Java Version", kFieldSize);
  tail.updateUrl = readString(stream, "Update URL", kUpdateUrlFieldSize);
}

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> readJreNameOverride(const std::string& masterFolder, const char* openedLine) {
  std::string path;
  setPath(path, masterFolder, "QVApps", "JreNameOverride");
  File file(fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  if (openedLine != nullptr) logMessage("%s", openedLine);
  return readString(file.get(), "JRE Override App Name", kOverrideFieldSize);
}
