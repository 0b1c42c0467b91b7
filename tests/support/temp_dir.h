#pragma once
// A folder under $TMPDIR (or /tmp) that is removed with everything in it when
// the object goes away.

#include <string>
#include <vector>

class TempDir {
 public:
  explicit TempDir(const char* prefix = "qvtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + "/" + relative.
  std::string sub(const std::string& relative) const;

 private:
  std::string path_;
};

/// Removes a tree without following symbolic links (used by TempDir).
void removeTree(const std::string& path);

/// Whole-file helpers for tests; they fail the current test on error.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content, int mode = 0644);
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
/// Creates every missing folder of path.
void makeDirs(const std::string& path);
/// Names of a folder's entries, sorted, without "." and "..".
std::vector<std::string> listDir(const std::string& path);
