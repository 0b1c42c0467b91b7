// Extracts arbitrary bytes as a p2 archive (with and without a key) and as
// embedded files of a tail, into a temp folder, and checks that nothing is
// ever written beside the destination.

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "archive/crypt.h"
#include "archive/extraction_exit.h"
#include "archive/p2archive.h"

namespace {

// The extractor ends the process on some inputs (an output it cannot open,
// a Pack200 entry without unpack200); here that ends only the input.
struct ExtractionEnded {
  int status;
};

struct Setup {
  std::string root;
  std::string destination;
  std::string input;
  ArchiveKey key;

  Setup() {
    char pattern[] = "/tmp/qvfuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    root = pattern;
    destination = root + "/dest";
    input = root + "/input";
    // The log goes to standard output; it would only slow the fuzzer.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    std::ifstream in(QV_FUZZ_PUBLIC_KEY, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    key = ArchiveKey{true, loadDEREncodedPublicKey(reinterpret_cast<const unsigned char*>(der.data()), der.size())};
    if (key.rsa == nullptr) abort();
  }
};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

}  // namespace

void exitFromExtraction(int status) { throw ExtractionEnded{status}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  {
    FILE* out = fopen(setup.input.c_str(), "wb");
    if (out == nullptr || fwrite(data + 1, 1, size - 1, out) != size - 1 || fclose(out) != 0) abort();
  }
  mkdir(setup.destination.c_str(), 0755);
  try {
    if (mode == 2) {
      std::unique_ptr<FILE, int (*)(FILE*)> stream(fopen(setup.input.c_str(), "rb"), &fclose);
      while (extractArchiveFileIgnoreSignature(nullptr, nullptr, setup.destination, stream.get(), ArchiveKey{}) ==
             EntryResult::kHandled) {
      }
    } else {
      extractArchive(nullptr, setup.input, setup.destination, mode == 0 ? setup.key : ArchiveKey{});
    }
  } catch (const ExtractionEnded&) {
  }
  for (const std::string& name : entriesOf(setup.root)) {
    if (name != "dest" && name != "input") {
      fprintf(stderr, "written outside the destination: %s\n", name.c_str());
      abort();
    }
  }
  nftw(setup.destination.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
