#include "runner/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "archive/crypt.h"
#include "runner/embedded_files.h"
#include "runner/jreutils.h"
#include "runner/run_context.h"
#include "splash/splash.h"
#include "support/file.h"
#include "support/install.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/props.h"
#include "support/streamutils.h"

namespace {

constexpr size_t kLoggedSplashLength = 99;
constexpr const char* kPrivateFolderName = "QVUserLaunch";

// Indexed by a character's byte, gives its 6-bit value; filled by the first base64_decode call.
std::array<unsigned char, 256> decoding_table;
bool decodingTableBuilt = false;

void build_decoding_table() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Characters outside the alphabet count as 0.
  decoding_table.fill(0);
  // The position in the alphabet is the value: 'A' gives 0, 'a' 26, '0' 52 and '/' 63.
  for (unsigned char value = 0; value < 64; ++value) {
    decoding_table[static_cast<unsigned char>(alphabet[value])] = value;
  }
  decodingTableBuilt = true;
}

std::string logFileName(const std::tm& localTime, int millis) {
  char stamp[64];
  strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &localTime);
  char name[96];
  // %03d sets a minimum width, not a maximum: 7 becomes "007", while 1005, which createLogFile can
  // reach by counting up from 998, is written in full and so stays a distinct name.
  snprintf(name, sizeof name, "Wrapper-%s-%03d.log", stamp, millis);
  return name;
}

}  // namespace

// Each group of four characters makes 24 bits, cut into three bytes. "TWE=" has values 19, 22, 4
// and 0, which join to 0x4D6100; with one '=' the output is 3 - 1 = 2 bytes long, 0x4D and 0x61.
std::optional<std::vector<unsigned char>> base64_decode(const char* text, size_t length) {
  if (!decodingTableBuilt) build_decoding_table();
  if (length % 4 != 0) return std::nullopt;
  size_t outLength = length / 4 * 3;
  // A trailing '=' means one byte less in the last group. The length tests keep an empty text from
  // being read before its start.
  if (length > 0 && text[length - 1] == '=') --outLength;
  if (length > 1 && text[length - 2] == '=') --outLength;
  std::vector<unsigned char> out(outLength);
  size_t position = 0;
  for (size_t i = 0; i < length; i += 4) {
    unsigned long bits = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Without the cast, a character above 127 could become a negative index where char is
      // signed.
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      bits = (bits << 6) | (c == '=' ? 0 : decoding_table[c]);
    }
    for (int shift = 16; shift >= 0; shift -= 8) {
      // The last group still yields three bytes; those that only come from padding fall past
      // outLength and are dropped.
      if (position < outLength) out[position] = static_cast<unsigned char>((bits >> shift) & 0xFF);
      ++position;
    }
  }
  return out;
}

bool isSilent(const std::string& silentParameter, const std::vector<std::string>& arguments) {
  // Without this test an unset parameter would match an empty argument and silence the run.
  if (silentParameter.empty()) return false;
  for (const std::string& argument : arguments) {
    if (argument == silentParameter) return true;
  }
  return false;
}

// Every Param becomes a dynamic property, known here or not. When a name comes twice, the later
// value replaces the earlier one in the context, except for the two flags that can only be
// switched on: wrapper_autotest and show_no_ui.
void handleParam(RunContext& context, const std::string& name, const std::string& value) {
  addDynamicProperty(context.props, name.c_str(), value.c_str());
  if (name == "update_url") {
    logMessage("[DynProps] Dynamic Update URL: %s\n", value.c_str());
    context.dynamicUpdateUrl = value;
  } else if (name == "wrapper_autotest") {
    // The name alone is enough; the value is not looked at.
    context.autotest = true;
  } else if (name == "match_versions") {
    context.matchVersions = value == "true";
  } else if (name == "force_spawn") {
    context.forceSpawn = value == "true";
  } else if (name == "show_no_ui") {
    // Other values leave the flag alone, so "false" does not undo an earlier "true".
    if (value == "true") context.silent = true;
  } else if (name == "splash_buffer") {
    // An empty value keeps the current margin, while text that does not start with a number sets
    // it to 0, as atoi does.
    if (!value.empty()) setSplashBuffer(atoi(value.c_str()));
  } else if (name == "splash_image") {
    // Only the log line is shortened; the decoding below takes the full value.
    if (value.size() > kLoggedSplashLength) {
      logMessage("[DynProps] Splash Image is %s...\n", value.substr(0, kLoggedSplashLength).c_str());
    } else {
      logMessage("[DynProps] Splash Image is %s\n", value.c_str());
    }
    logMessage("[DynProps] Base64 decoding image...\n");
    // Holds no value when the length is not a multiple of 4, which applySplashOverride treats like
    // a missing image.
    context.splashImage = base64_decode(value.data(), value.size());
    logMessage("[DynProps] Decode complete\n");
  } else if (name == "jre_name") {
    context.jreName = value;
    logMessage("[DynProps] JRE name from dynamic launch properties is %s\n", value.c_str());
  }
}

std::string makeLogFilePath(const std::string& masterFolder, const std::tm& localTime, int millis) {
  std::string path;
  return setPath(path, masterFolder, "logs", logFileName(localTime, millis));
}

File createLogFile(const std::string& logsFolder, const std::tm& localTime, int millis, std::string* path) {
  for (int attempt = 0; attempt < kLogNameAttempts; ++attempt) {
    setPath(*path, logsFolder, logFileName(localTime, millis + attempt));
    if (path->size() > kLogPathLimit) return File();
    File file = createNewFile(*path, 0600);
    if (file || errno != EEXIST) return file;
  }
  return File();
}

void setupFileLogging(const std::string& masterFolder, const std::string& privateFolder) {
  std::string logs;
  setPath(logs, masterFolder, "logs");
  if (privateFolder.empty()) {
    makeDir(masterFolder);
    makePrivateDir(logs);
  } else {
    logs = privateFolder;
  }
  time_t now = time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  std::string path;
  File file = createLogFile(logs, localTime, getJustMillis(), &path);
  logMessage("[Extractor] Logging to %s\n", path.c_str());
  if (path.size() > kLogPathLimit) {
    logMessage("[Extractor] Log file path too long, logging to standard output only\n");
    return;
  }
  if (file) setFileToLogTo(file.release());
}

std::string makePrivateFolder(const std::string& masterFolder, const std::string& appName) {
  struct stat master {};
  if (stat(masterFolder.c_str(), &master) != 0 || master.st_uid == geteuid()) return "";
  std::string userShared = userSharedDirectory();
  if (userShared.empty()) exitRun(1);
  std::string userMaster;
  setPath(userMaster, userShared, "Quolvane-");
  userMaster += appName;
  std::string folder;
  setPath(folder, userMaster, kPrivateFolderName);
  logMessage("[Extractor] The install belongs to another user: this user's files go to %s\n", folder.c_str());
  makeDir(getAbsoluteExeDir(userMaster));
  makeDir(userMaster);
  if (!makePrivateDir(folder)) {
    logMessage("[Extractor] Unable to make the private folder %s\n", folder.c_str());
    return "";
  }
  return folder;
}

ArchiveKey importPublicKey(const std::string& hex) {
  ArchiveKey key;
  if (hex.empty()) {
    logMessage("[Extractor] Public key length %d (no public key)\n", 0);
    return key;
  }
  // Two bytes more than the digits need: 10 digits give 10 / 2 + 2 = 7. The same number is passed
  // to hexToBytes as the buffer's size.
  int size = static_cast<int>(hex.size() / 2 + 2);
  std::vector<unsigned char> der(static_cast<size_t>(size), 0);
  int length = hexToBytes(der.data(), size, hex.c_str());
  logMessage("[Extractor] Processed public key of length %d\n", length);
  // Set before the import, so a key that fails to load (present, but rsa null) stays distinct from
  // no key at all.
  key.present = true;
  key.rsa = loadDEREncodedPublicKey(der.data(), static_cast<unsigned long>(length));
  // Logs the low 32 bits of the pointer, not the key's contents.
  logMessage("[Extractor] Public Key: %08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(key.rsa) & 0xFFFFFFFFu));
  if (key.rsa == nullptr) {
    logMessage("[Extractor] The public key could not be imported: every archive of this run will fail its check\n");
  }
  return key;
}

std::string applyJreNameOverride(const std::string& masterFolder, const std::string& jreName) {
  std::optional<std::string> text =
      readJreNameOverride(masterFolder, "[JREOverride] Processing JRE Override file (JreNameOverride)\n");
  if (!text) {
    logMessage("[JREOverride] No JRE name override, will continue to use %s\n", jreName.c_str());
    return jreName;
  }
  if (*text == "-") {
    logMessage("[JREOverride] Ignoring JRE name -, keeping %s\n", jreName.c_str());
    return jreName;
  }
  logMessage("[JREOverride] JRE name overriden to %s\n", text->c_str());
  return *text;
}

void applySplashOverride(const RunContext& context, const std::string& guTempFolder) {
  if (context.tail.canOverrideSplash != "1") return;
  logMessage("[Extractor] Authorised to override the splash image.\n");
  if (!context.splashImage || context.splashImage->empty()) return;
  std::string target;
  setPath(target, guTempFolder, embeddedFilePath(EmbeddedFile::kSplashImage));
  logMessage("[Extractor] Overwriting splash image at %s\n", target.c_str());
  FILE* file = fopen(target.c_str(), "wb");
  if (file == nullptr) {
    logMessage("[Extractor] Unable to open %s, keeping the embedded splash image\n", target.c_str());
    return;
  }
  const std::vector<unsigned char>& image = *context.splashImage;
  bool whole = fwrite(image.data(), 1, image.size(), file) == image.size();
  if (fclose(file) != 0 || !whole) logMessage("[Extractor] Unable to write the splash image %s\n", target.c_str());
  chmod755(target);
}

namespace {

// The tail's "Update URL", or the update_url Param when the field is "D".
void chooseUpdateBaseUrl(RunContext& context) {
  const TailFields& tail = context.tail;
  if (tail.updateUrl == "D") {
    logMessage("[Extractor] Will use Dynamic Update URL: %s\n",
               context.dynamicUpdateUrl ? context.dynamicUpdateUrl->c_str() : "(null)");
    context.updateBaseUrl = context.dynamicUpdateUrl.value_or("");
  } else {
    logMessage("[Extractor] Will use Static Update URL: %s\n", tail.updateUrl.c_str());
    context.updateBaseUrl = tail.updateUrl;
  }
}

// A show_no_ui Param has already decided when it made the run silent.
void decideSilent(RunContext& context) {
  if (!context.silent) context.silent = isSilent(context.tail.silentParameter, context.arguments());
  logMessage("[Extractor] Is silent install is %d\n", context.silent ? 1 : 0);
}

// The tail fields as read, before the update URL gets its '/'.
void addStaticProperties(RunContext& context) {
  const TailFields& tail = context.tail;
  logMessage("[Extractor] Setting up static properties\n");
  PropsBuffer& props = context.props;
  addStaticProperty(props, "update_url", tail.updateUrl.c_str());
  addStaticProperty(props, "install_type", tail.installType.c_str());
  addStaticProperty(props, "min_splash_ms", tail.minSplashMs.c_str());
  addStaticProperty(props, "qvsig_public_key", tail.publicKeyHex.c_str());
  addStaticProperty(props, "can_override_splash", tail.canOverrideSplash.c_str());
  addStaticProperty(props, "app_name", tail.appName.c_str());
  addStaticProperty(props, "wrapper_app_version", tail.appVersion.c_str());
  addStaticProperty(props, "wrapper_gu_version", tail.guVersion.c_str());
  addStaticProperty(props, "silent_parameter", tail.silentParameter.c_str());
  addStaticProperty(props, "java_version", tail.requiredJavaVersion.c_str());
  if (context.silent) addStaticProperty(props, "show_no_ui", "true");
}

void chooseSharedDir(RunContext& context) {
  context.sharedDir = locateSharedDirectory(context.tail.installType);
  if (context.sharedDir.empty()) exitRun(1);
  logMessage("[Extractor] Shared dir is %s\n", context.sharedDir.c_str());
}

// Download URLs are the base URL followed directly by a file name.
void endUpdateBaseUrlWithSlash(RunContext& context) {
  logMessage("[Extractor] Update URL is currently '%s'\n", context.updateBaseUrl.c_str());
  if (!context.updateBaseUrl.empty() && context.updateBaseUrl.back() != '/') {
    context.updateBaseUrl += '/';
    // The base URL is the field (or the Param) itself, changed in place.
    if (context.tail.updateUrl == "D") {
      context.dynamicUpdateUrl = context.updateBaseUrl;
    } else {
      context.tail.updateUrl = context.updateBaseUrl;
    }
  }
  logMessage("[Extractor] Update URL is now '%s'\n", context.updateBaseUrl.c_str());
}

// The master folder, this user's private folder when the install is
// another user's, and the log file in one of them.
void openInstallLocation(RunContext& context) {
  setPath(context.masterFolder, context.sharedDir, "Quolvane-");
  context.masterFolder += context.tail.appName;
  logMessage("[Extractor] Master folder is %s\n", context.masterFolder.c_str());
  context.privateFolder = makePrivateFolder(context.masterFolder, context.tail.appName);
  setupFileLogging(context.masterFolder, context.privateFolder);
}

// For the Java side; the runner puts nothing into it.
void makeSharedConfigFolder(const std::string& masterFolder) {
  std::string sharedConfig;
  makeDir(setPath(sharedConfig, masterFolder, "QVAppsSharedConfig"));
}

void logEmbeddedComponents(const TailFields& tail) {
  if (tail.guVersion.empty()) {
    logMessage("[Extractor] No DarovazEvedozo embedded, we are just a launcher\n");
  } else {
    logMessage("[Extractor] DarovazEvedozo version is %s\n", tail.guVersion.c_str());
  }
  if (tail.appVersion.empty()) {
    logMessage("[Extractor] ONLINE wrapper: No App embedded, GU will download and run\n");
  } else {
    logMessage("[Extractor] OFFLINE wrapper: App version is %s\n", tail.appVersion.c_str());
  }
}

}  // namespace

void applyTailSettings(RunContext& context) {
  chooseUpdateBaseUrl(context);
  decideSilent(context);
  logEndSection("Extracting tail\n");
  addStaticProperties(context);
  context.key = importPublicKey(context.tail.publicKeyHex);
  chooseSharedDir(context);
  endUpdateBaseUrlWithSlash(context);
  openInstallLocation(context);
  context.jreName = applyJreNameOverride(context.masterFolder, context.jreName);
  makeSharedConfigFolder(context.masterFolder);
  context.hasGu = !context.tail.guVersion.empty();
  logEmbeddedComponents(context.tail);
}
