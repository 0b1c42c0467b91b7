#pragma once
// The embedded files of the wrapper tail: what each one is, in the order the
// packager appends them after the eleven tail fields.

#include <cstddef>

/// The tail's embedded files in stream order. The stream is read forward
/// only, so every road reads the files it needs in this order, and a run
/// stops reading at the last one it needs. A file the tail does not carry
/// (no JRE, no App) takes no place in the stream.
enum class EmbeddedFile {
  kLzmaTool,
  kSplashImage,
  kGuArchive,
  kGuVersionFile,
  kJreArchive,
  kAppArchive,
  kAppVersionFile,
};

struct EmbeddedFileSlot {
  EmbeddedFile file;
  /// The entry's path, <field> standing for a tail field. The runner relies
  /// on the first two only: it runs and shows them under these names; the
  /// archives need the ".p2.l2" suffix to be expanded.
  const char* entryPath;
};

inline constexpr EmbeddedFileSlot kEmbeddedFiles[] = {
    // Always carried; the elevation road reads only these two.
    {EmbeddedFile::kLzmaTool, sizeof(void*) == 4 ? "lzma32" : "lzma64"},
    {EmbeddedFile::kSplashImage, "nativesplash.png"},
    // Always carried; its files hold no Pack200 entries.
    {EmbeddedFile::kGuArchive, "Quolvane-Quolvane-<GU Version>-archive.p2.l2"},
    {EmbeddedFile::kGuVersionFile, "Quolvane-Quolvane-version.txt"},
    // Only when "JRE Version" is set; carries its own unpack200.
    {EmbeddedFile::kJreArchive, "Quolvane-<JRE name>-<JRE Version>-archive.p2.l2"},
    // Only when "App Version" is set.
    {EmbeddedFile::kAppArchive, "Quolvane-<App Name>-<App Version>-archive.p2.l2"},
    {EmbeddedFile::kAppVersionFile, "Quolvane-<App Name>-version.txt"},
};

constexpr size_t embeddedFileIndex(EmbeddedFile file) { return static_cast<size_t>(file); }

constexpr bool embeddedFilesInStreamOrder() {
  for (size_t i = 0; i < sizeof kEmbeddedFiles / sizeof kEmbeddedFiles[0]; ++i) {
    if (embeddedFileIndex(kEmbeddedFiles[i].file) != i) return false;
  }
  return true;
}
static_assert(embeddedFilesInStreamOrder(), "kEmbeddedFiles lists every embedded file at its own index");

/// The entry path of a file whose name the runner relies on.
constexpr const char* embeddedFilePath(EmbeddedFile file) { return kEmbeddedFiles[embeddedFileIndex(file)].entryPath; }
