/*
 * Serialises package descriptions into bytes. The public write functions open a PackageWriter and
 * append parts in a fixed order: runner, tail marker, tail, Params block, with the variants
 * leaving some out. Output passes through the writer's bytes(), which keeps the latest bytes in
 * memory so that marker() can look back at what precedes it. Values are text ended by a 0 byte;
 * the Params and the lists in the small install files start with their count. Problems are
 * reported as failures of the running test rather than by return values, and writing goes on after
 * them.
 */
#include "tests/support/package_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "support/markers.h"

std::string stringField(std::string_view text) {
  std::string field(text);
  field.push_back('\0');
  return field;
}

std::string intField(long value) { return stringField(std::to_string(value)); }

namespace {

// The runner's marker scan does not look at the byte that broke a partial
// match again, so a marker right behind one of its own prefixes would be
// missed: such a package is a builder bug, not a runner bug.
bool endsWithMarkerPrefix(std::string_view before, const unsigned char* marker, size_t length) {
  // The longest possible overlap is tried first, and the whole marker is left out because an
  // incomplete match is what matters. With a marker ABAC and preceding bytes xAB, n = 3 compares
  // xAB with ABA and fails, then n = 2 finds AB and returns true.
  for (size_t n = std::min(length - 1, before.size()); n > 0; --n) {
    if (before.compare(before.size() - n, n, reinterpret_cast<const char*>(marker), n) == 0) return true;
  }
  return false;
}

class PackageWriter {
 public:
  explicit PackageWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) ADD_FAILURE() << "cannot write " << path;
  }

  void bytes(std::string_view data) {
    out_.write(data.data(), static_cast<std::streamsize>(data.size()));
    remember(data);
  }

  void file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    std::vector<char> buffer(1 << 20);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // A read that reaches the end comes up short and sets the stream's fail state; gcount()
      // still tells how many bytes arrived, so they are written before the loop ends.
      bytes(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
  }

  void marker(const unsigned char* marker, size_t length, const char* what) {
    if (endsWithMarkerPrefix(last_, marker, length)) ADD_FAILURE() << "bytes before the " << what << " marker begin it";
    bytes(std::string_view(reinterpret_cast<const char*>(marker), length));
  }

  bool good() const { return static_cast<bool>(out_); }

 private:
  // Keeps the last 128 bytes across calls, so that a prefix spread over several small writes is
  // noticed too. A 1 MiB chunk adds just its final 128 bytes; a 5-byte field pushes the oldest 5
  // out once the buffer is full.
  void remember(std::string_view data) {
    last_.append(data.substr(data.size() > kKeep ? data.size() - kKeep : 0));
    if (last_.size() > kKeep) last_.erase(0, last_.size() - kKeep);
  }

  static constexpr size_t kKeep = 128;
  std::ofstream out_;
  std::string last_;
};

long fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot stat " << path;
    return 0;
  }
  return static_cast<long>(st.st_size);
}

void writeTail(PackageWriter& out, const PackageLayout& layout) {
  const TailSpec& t = layout.tail;
  // The fields carry no names, so their order alone tells them apart; an empty one still takes up
  // its 0 byte.
  for (const std::string* field : {&t.appName, &t.appVersion, &t.jreVersion, &t.guVersion, &t.minSplashMs,
                                   &t.publicKeyHex, &t.canOverrideSplash, &t.installType, &t.silentParameter,
                                   &t.requiredJavaVersion, &t.updateUrl}) {
    out.bytes(stringField(*field));
  }
  for (const EmbeddedFile& e : layout.embedded) {
    long length = e.sourceFile.empty() ? static_cast<long>(e.data.size()) : fileSize(e.sourceFile);
    // The data follow raw with no end byte, so the length has to match them exactly. A 10-byte
    // nativesplash.png gets the header "0", "nativesplash.png", "10", each with its 0 byte.
    out.bytes(intField(0) + stringField(e.entryPath) + intField(length));
    if (e.sourceFile.empty()) {
      out.bytes(e.data);
    } else {
      out.file(e.sourceFile);
    }
  }
}

void writeTailMarker(PackageWriter& out) {
  std::vector<unsigned char> tailMarker = allocAndInitMarker();
  out.marker(tailMarker.data(), tailMarker.size(), "tail");
}

void writeParams(PackageWriter& out, const PackageLayout& layout) {
  std::string area = intField(static_cast<long>(layout.params.size()));
  for (const auto& [name, value] : layout.params) area += stringField(name) + stringField(value);
  // The size has to be tested before resize(), which would otherwise cut the surplus off silently.
  // One Param a=b takes six bytes ("1", "a", "b" with their 0 bytes) and zeros fill the rest.
  if (area.size() > static_cast<size_t>(kParamsAreaSize)) ADD_FAILURE() << "Params do not fit their area";
  area.resize(kParamsAreaSize, '\0');

  unsigned char paramsMarker[kParamsMarkerLength];
  initParamsMarker(paramsMarker);
  out.marker(paramsMarker, kParamsMarkerLength, "Params");
  out.bytes(area);
  std::string reversed(reinterpret_cast<const char*>(paramsMarker), kParamsMarkerLength);
  std::reverse(reversed.begin(), reversed.end());
  out.bytes(reversed);
}

void finish(const PackageWriter& out, const std::string& outPath, mode_t mode) {
  if (!out.good()) ADD_FAILURE() << "writing " << outPath << " failed";
  // chmod() sets the mode regardless of the umask that applied when the file was created.
  chmod(outPath.c_str(), mode);
}

}  // namespace

void writePackage(const PackageLayout& layout, const std::string& outPath) {
  PackageWriter out(outPath);
  out.file(layout.runnerPath);
  writeTailMarker(out);
  writeTail(out, layout);
  writeParams(out, layout);
  finish(out, outPath, 0755);
}

void writeExecutable(const PackageLayout& layout, const std::string& outPath, bool withTail, bool withParams) {
  PackageWriter out(outPath);
  out.file(layout.runnerPath);
  if (withTail) {
    writeTailMarker(out);
    writeTail(out, layout);
  }
  if (withParams) writeParams(out, layout);
  finish(out, outPath, 0755);
}

void writeTailFile(const PackageLayout& layout, const std::string& outPath, bool withMarker) {
  PackageWriter out(outPath);
  if (withMarker) writeTailMarker(out);
  writeTail(out, layout);
  finish(out, outPath, 0644);
}

void writeParamsFile(const PackageLayout& layout, const std::string& outPath, std::string_view before) {
  PackageWriter out(outPath);
  out.bytes(before);
  writeParams(out, layout);
  finish(out, outPath, 0644);
}

std::string encodeLaunchFile(const LaunchFile& l) {
  std::string f = intField(l.version) + stringField(l.mainClass) + stringField(l.classOnUpdate) +
                  stringField(l.appName) + stringField(l.osIcns) + intField(l.urlRequired ? 1 : 0) +
                  intField(l.jvmMem) + intField(l.jvmStack);
  f += intField(static_cast<long>(l.classpath.size()));
  for (const std::string& entry : l.classpath) f += stringField(entry);
  f += intField(static_cast<long>(l.extraArgs.size()));
  for (const std::string& arg : l.extraArgs) f += stringField(arg);
  // The checks are cumulative, as a later version keeps the fields of the earlier ones: version 4
  // ends after preUninstallClass, and version 5 adds the option count even when it is 0.
  if (l.version >= 3) f += stringField(l.compatibilityClass);
  if (l.version >= 4) f += stringField(l.postInstallClass) + stringField(l.preUninstallClass);
  if (l.version >= 5) {
    f += intField(static_cast<long>(l.appJvmOptions.size()));
    for (const std::string& option : l.appJvmOptions) f += stringField(option);
  }
  if (l.version >= 6) f += intField(l.mustFork ? 1 : 0);
  return f;
}

std::string encodeLsoFile(const std::vector<std::string>& options) {
  // An empty list is still written, as the character "0" and its 0 byte.
  std::string f = intField(static_cast<long>(options.size()));
  for (const std::string& option : options) f += stringField(option);
  return f;
}

std::string encodeJreNameOverride(std::string_view name) { return stringField(name); }

std::string appFolderName(std::string_view name, std::string_view version) {
  return "Quolvane-" + std::string(name) + "-" + std::string(version) + "-complete";
}
