/*
 * Reads the leading fields of a wrapper tail by walking one table in file order, and the text of
 * the JreNameOverride file through the same field reader.
 */
#include "support/tail.h"

#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/streamutils.h"

namespace {

constexpr size_t kFieldSize = 1024;
// The hex of a 4096-bit key's DER is 1100 characters, which kFieldSize would cut.
constexpr size_t kPublicKeyFieldSize = 8192;
constexpr size_t kUpdateUrlFieldSize = 5000;
constexpr size_t kOverrideFieldSize = 500;

}  // namespace

// The stream carries no labels, so row order alone decides which member gets a value.
const TailField kTailFields[11] = {
    {"App Name", &TailFields::appName, kFieldSize},
    {"App Version", &TailFields::appVersion, kFieldSize},
    {"JRE Version", &TailFields::jreVersion, kFieldSize},
    {"GU Version", &TailFields::guVersion, kFieldSize},
    {"Min Splash MS", &TailFields::minSplashMs, kFieldSize},
    {"Signature Public Key", &TailFields::publicKeyHex, kPublicKeyFieldSize},
    {"Can Override Splash", &TailFields::canOverrideSplash, kFieldSize},
    {"Install Type", &TailFields::installType, kFieldSize},
    {"Silent Parameter", &TailFields::silentParameter, kFieldSize},
    {"Required Java Version", &TailFields::requiredJavaVersion, kFieldSize, true},
    {"Update URL", &TailFields::updateUrl, kUpdateUrlFieldSize},
};

void readTailFields(FILE* stream, TailKind kind, TailFields& tail) {
  for (const TailField& field : kTailFields) {
    // Reading the runner's extra field from a launcher stream would use up its Update URL.
    if (!field.runnerOnly || kind == TailKind::Runner) tail.*field.member = readString(stream, field.label, field.size);
  }
}

// "..x" passes; "a/b" does not.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// An empty file gives an empty string, not nullopt.
std::optional<std::string> readJreNameOverride(const std::string& masterFolder, const char* openedLine) {
  std::string path;
  setPath(path, masterFolder, "QVApps", "JreNameOverride");
  File file(fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  if (openedLine != nullptr) logMessage("%s", openedLine);
  return readString(file.get(), "JRE Override App Name", kOverrideFieldSize);
}
