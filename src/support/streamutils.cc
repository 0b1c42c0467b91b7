#include "support/streamutils.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/log.h"

std::string readString(FILE* stream, const char* /*label*/, size_t size) {
  std::string text;
  const size_t limit = size - 1;
  for (;;) {
    int c = getc(stream);
    if (c == EOF || c == 0) break;
    text.push_back(static_cast<char>(c));
    if (text.size() == limit) {
      // The rest of the field, its 0 byte included, stays in the stream.
      printf("***WARNING - STRING TOO LONG FOR ALLOC %d>%d! (READSTRING) [%s]\n", static_cast<int>(limit),
             static_cast<int>(size), text.c_str());
      break;
    }
  }
  return text;
}

long readInt(FILE* stream, const char* label) {
  std::string text = readString(stream, label, 40);
  // strtol saturates out-of-range values as the platform's atol does.
  return strtol(text.c_str(), nullptr, 10);
}

bool readBoolean(FILE* stream, const char* label) { return readInt(stream, label) == 1; }

namespace {

long scanToMarkerByteByByte(FILE* stream, const unsigned char* marker, int length, const char* label) {
  int matched = 0;
  long consumed = 0;
  while (matched < length) {
    int c = getc(stream);
    if (c == EOF) {
      logMissingMarker(label);
      return -1;
    }
    ++consumed;
    matched = (static_cast<unsigned char>(c) == marker[matched]) ? matched + 1 : 0;
  }
  return consumed;
}

}  // namespace

namespace {

// First i in [from, end - 1) with p[i] == a and p[i + 1] == b, else end - 1.
// Compares a whole vector of positions at a time; real markers make such
// pairs rare. Built twice: for the baseline instruction set and for AVX2,
// chosen once at run time.
template <int kWidth>
inline const unsigned char* findPairWith(const unsigned char* from, const unsigned char* end, unsigned char a,
                                         unsigned char b) {
  typedef unsigned char Bytes __attribute__((vector_size(kWidth)));
  constexpr int kStep = 4 * kWidth;  // four vectors, one test
  const unsigned char* p = from;
  for (; p + kStep + 1 <= end; p += kStep) {
    Bytes hits = {};
    for (int k = 0; k < kStep; k += kWidth) {
      Bytes here, next;
      memcpy(&here, p + k, kWidth);
      memcpy(&next, p + k + 1, kWidth);
      hits |= (here == a) & (next == b);
    }
    uint64_t lanes[kWidth / 8];
    memcpy(lanes, &hits, kWidth);
    uint64_t any = 0;
    for (uint64_t lane : lanes) any |= lane;
    if (any != 0) break;
  }
  for (; p + 1 < end; ++p) {
    if (p[0] == a && p[1] == b) return p;
  }
  return end - 1;
}

const unsigned char* findPairBaseline(const unsigned char* from, const unsigned char* end, unsigned char a,
                                      unsigned char b) {
  return findPairWith<16>(from, end, a, b);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) const unsigned char* findPairAvx2(const unsigned char* from,
                                                                  const unsigned char* end, unsigned char a,
                                                                  unsigned char b) {
  return findPairWith<32>(from, end, a, b);
}

using FindPair = const unsigned char* (*)(const unsigned char*, const unsigned char*, unsigned char, unsigned char);
const FindPair findPair = __builtin_cpu_supports("avx2") ? findPairAvx2 : findPairBaseline;
#else
const auto findPair = findPairBaseline;
#endif

}  // namespace

namespace {

// The matching rule of the byte-by-byte scan, fed a block of bytes at a time.
// While no partial match runs, a match can only start at the marker's first
// two bytes, found a vector at a time. A first byte that does not start a
// match there still counts: it takes the byte after it as the breaking byte,
// so of a run of first bytes right before a candidate, only an even run
// leaves the candidate free to start. That needs a marker whose first byte
// occurs nowhere else in it; any other marker is matched byte by byte.
class MarkerMatcher {
 public:
  MarkerMatcher(const unsigned char* marker, int length)
      : marker_(marker),
        length_(length),
        byPairs_(length >= 2 && memchr(marker + 1, marker[0], static_cast<size_t>(length - 1)) == nullptr) {}

  /// The position right after the marker's end within [p, end), or null
  /// when the block ends first (the state carries over to the next block).
  const unsigned char* feed(const unsigned char* p, const unsigned char* end) {
    const unsigned char first = marker_[0];
    while (p < end) {
      if (byPairs_ && matched_ == 0 && end - p >= 2) {
        const unsigned char* candidate = findPair(p, end, first, marker_[1]);
        const unsigned char* q = candidate == end - 1 ? end : candidate;
        const unsigned char* runStart = q;
        while (runStart > p && runStart[-1] == first) --runStart;
        bool oddRun = (q - runStart) % 2 == 1;
        if (q == end) {
          // No pair in the block: only the run of first bytes at its end matters.
          matched_ = oddRun ? 1 : 0;
          return nullptr;
        }
        if (oddRun) {
          // The candidate is the breaking byte of the first byte before it.
          p = candidate + 1;
          continue;
        }
        p = candidate + 2;
        matched_ = 2;
      } else if (matched_ == 0) {
        matched_ = (*p == first) ? 1 : 0;
        ++p;
      } else {
        // A breaking byte is consumed without being compared again.
        matched_ = (*p == marker_[matched_]) ? matched_ + 1 : 0;
        ++p;
      }
      if (matched_ == length_) return p;
    }
    return nullptr;
  }

 private:
  const unsigned char* marker_;
  int length_;
  bool byPairs_;
  int matched_ = 0;
};

// Feeds the bytes that start at file offset `at` to every matcher still
// looking; false once all have found their marker.
class MultiScan {
 public:
  MultiScan(MarkerScan* scans, int count, long start) : scans_(scans), count_(count) {
    matchers_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      matchers_.emplace_back(scans[i].marker, scans[i].length);
      scans[i].end = scans[i].length <= 0 ? start : -1;
    }
  }

  bool feed(const unsigned char* block, size_t size, long at) {
    bool looking = false;
    for (int i = 0; i < count_; ++i) {
      if (scans_[i].end >= 0) continue;
      if (const unsigned char* after = matchers_[i].feed(block, block + size)) {
        scans_[i].end = at + (after - block);
      } else {
        looking = true;
      }
    }
    return looking;
  }

 private:
  MarkerScan* scans_;
  int count_;
  std::vector<MarkerMatcher> matchers_;
};

// Scans the file through a read-only mapping, so that its bytes are not
// copied first; a slice at a time, so that every matcher still looking sees
// it while it is in the cache. False when the file cannot be mapped.
bool scanMapped(FILE* stream, long start, MultiScan& scan) {
  struct stat st;
  int fd = fileno(stream);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  size_t size = static_cast<size_t>(st.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  const unsigned char* base = static_cast<const unsigned char*>(mapped);
  constexpr size_t kSlice = 1 << 20;
  for (size_t at = static_cast<size_t>(start); at < size; at += kSlice) {
    if (!scan.feed(base + at, std::min(kSlice, size - at), static_cast<long>(at))) break;
  }
  munmap(mapped, size);
  return true;
}

void scanRead(FILE* stream, long start, MultiScan& scan) {
  constexpr size_t kChunk = 128 << 10;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  long at = start;
  for (size_t got; (got = fread(buffer.get(), 1, kChunk, stream)) > 0; at += static_cast<long>(got)) {
    if (!scan.feed(buffer.get(), got, at)) return;
  }
}

}  // namespace

void logMissingMarker(const char* label) { logMessage("Could not find marker: %s\n", label); }

void scanToMarkers(FILE* stream, MarkerScan* scans, int count) {
  long start = ftell(stream);
  MultiScan scan(scans, count, start < 0 ? 0 : start);
  if (start >= 0 && scanMapped(stream, start, scan)) return;
  // A stream that cannot be mapped is read from where it stands.
  scanRead(stream, start < 0 ? 0 : start, scan);
}

long scanToMarker(FILE* stream, const unsigned char* marker, int length, const char* label) {
  if (length <= 0) return 0;
  long start = ftell(stream);
  if (start < 0) return scanToMarkerByteByByte(stream, marker, length, label);
  MarkerScan scan{marker, length};
  scanToMarkers(stream, &scan, 1);
  if (scan.end < 0) {
    logMissingMarker(label);
    fseek(stream, 0, SEEK_END);
    return -1;
  }
  fseek(stream, scan.end, SEEK_SET);
  return scan.end - start;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int hexToBytes(unsigned char* out, int size, const char* hex) {
  int stored = 0;
  int held = 0;  // bytes the text holds, stored or not
  const char* p = hex;
  while (*p != '\0') {
    int high = hexValue(p[0]);
    if (high < 0) break;
    int low = hexValue(p[1]);
    unsigned char value = low < 0 ? static_cast<unsigned char>(high) : static_cast<unsigned char>(high * 16 + low);
    if (stored < size - 1) out[stored++] = value;
    ++held;
    if (p[1] == '\0') break;
    p += 2;
  }
  if (size > 0) out[stored] = 0;
  if (held > size - 1) {
    printf("[Utils] ERROR - HexToBytes is writing too far! %d %d\n", held, size);
  }
  return stored;
}

int bytesToHex(char* out, const unsigned char* bytes, int n) {
  static const char kDigits[] = "0123456789abcdef";
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  out[2 * n] = '\0';
  return 2 * n;
}
