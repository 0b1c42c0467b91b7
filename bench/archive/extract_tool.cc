// bench_extract_p2 PUBLIC_KEY_DER ARCHIVE DESTINATION: verifies and extracts
// one archive in a process of its own and reports on standard error how many
// bytes it read per byte of the archive and its peak memory.

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "archive/crypt.h"
#include "archive/p2archive.h"

namespace {

// Bytes this process has read through system calls so far.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Rsa_key* key = loadDEREncodedPublicKey(reinterpret_cast<const unsigned char*>(der.data()), der.size());
  struct stat st;
  if (key == nullptr || stat(argv[2], &st) != 0) return 2;
  if (freopen("/dev/null", "w", stdout) == nullptr) return 2;
  const long long before = bytesRead();
  const int result = extractArchive(nullptr, argv[2], argv[3], ArchiveKey{true, key});
  const long long read = bytesRead() - before;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  fprintf(stderr, "passes=%.3f peak_kb=%ld\n", static_cast<double>(read) / static_cast<double>(st.st_size),
          usage.ru_maxrss);
  return result;
}
