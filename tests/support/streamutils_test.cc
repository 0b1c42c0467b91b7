#include "support/streamutils.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/capture.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A stream over the given bytes: a real file (as the runner's own file is),
// or a memory stream, which cannot be mapped and so takes the reading scan.
class ByteStream {
 public:
  explicit ByteStream(const std::string& bytes, bool inMemory = false) : bytes_(bytes) {
    if (inMemory) {
      file_ = fmemopen(bytes_.data(), bytes_.size(), "rb");
    } else {
      file_ = tmpfile();
      fwrite(bytes.data(), 1, bytes.size(), file_);
      rewind(file_);
    }
  }
  ~ByteStream() { fclose(file_); }
  FILE* get() const { return file_; }
  std::string rest() const {
    std::string out;
    for (int c; (c = getc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  std::string bytes_;
  FILE* file_;
};

std::string field(const std::string& text) { return text + std::string(1, '\0'); }

// Each case reads its stream field by field: the size given (1024 is the
// default), the text that comes back and the warning printed.
TEST(ReadStringTest, FieldsOneAfterAnother) {
  struct Read {
    size_t size;
    std::string text;
    std::string warning;
  };
  const std::string bytes = "\x01\xff\n\t ";
  const struct {
    const char* what;
    std::string stream;
    std::vector<Read> reads;
  } cases[] = {
      {"up to size-2 characters come back whole",
       field(std::string(1022, 'x')) + field("next"),
       {{1024, std::string(1022, 'x'), ""}, {1024, "next", ""}}},
      // The field's own 0 byte is read next, as an empty field.
      {"a longer field is cut with a warning, the rest stays in the stream",
       field(std::string(1023, 'y')) + field("after"),
       {{1024, std::string(1023, 'y'),
         "***WARNING - STRING TOO LONG FOR ALLOC 1023>1024! (READSTRING) [" + std::string(1023, 'y') + "]\n"},
        {1024, "", ""},
        {1024, "after", ""}}},
      {"a small size cuts inside the field",
       field("abcdef"),
       {{4, "abc", "***WARNING - STRING TOO LONG FOR ALLOC 3>4! (READSTRING) [abc]\n"}, {40, "def", ""}}},
      {"the end of the file ends a field, then fields are empty",
       "tail without zero",
       {{1024, "tail without zero", ""}, {1024, "", ""}}},
      {"any byte but zero is text", field(bytes), {{1024, bytes, ""}}},
  };
  for (const auto& c : cases) {
    ByteStream s(c.stream);
    for (const Read& r : c.reads) {
      std::string text;
      std::string printed = capturedStdout([&] { text = readString(s.get(), "f", r.size); });
      EXPECT_EQ(text, r.text) << c.what;
      EXPECT_EQ(printed, r.warning) << c.what;
    }
  }
}

TEST(ReadIntTest, ConvertsAsAtolDoes) {
  const bool wide = sizeof(long) == 8;
  static const struct {
    const char* text;
    long value;
  } cases[] = {
      {"007", 7},         {" 42", 42},  {"\t\n-5", -5}, {"+3", 3},  {"x", 0},   {"", 0},
      {"12abc", 12},      {"-", 0},     {"1 2", 1},     {"00000000001", 1},
      {"99999999999999999999999999999999999999", LONG_MAX},
      {"-99999999999999999999999999999999999999", LONG_MIN},
      {"2147483648", wide ? 2147483648L : LONG_MAX},
      {"-2147483649", wide ? -2147483649L : LONG_MIN},
  };
  for (const auto& c : cases) {
    ByteStream s(field(c.text));
    EXPECT_EQ(readInt(s.get(), "n"), c.value) << "[" << c.text << "]";
  }
}

TEST(ReadIntTest, EndOfFileGivesZero) {
  ByteStream s("");
  EXPECT_EQ(readInt(s.get(), "n"), 0);
}

TEST(ReadIntTest, FieldsOfMoreThan38CharactersAreCut) {
  // 40 characters: cut to 39 with the warning; the rest ("2") is read as the
  // next field.
  ByteStream s(field(std::string(38, '0') + "12") + field("7"));
  std::string printed = capturedStdout([&] {
    EXPECT_EQ(readInt(s.get(), "n"), 1);
  });
  EXPECT_NE(printed.find("39>40"), std::string::npos);
  EXPECT_EQ(readInt(s.get(), "n"), 2);
  EXPECT_EQ(readInt(s.get(), "n"), 7);
}

TEST(ReadBooleanTest, TrueOnlyForTheNumberOne) {
  static const struct {
    const char* text;
    bool value;
  } cases[] = {{"1", true}, {"01", true}, {"+1", true}, {" 1x", true},  {"0", false},
               {"2", false}, {"", false}, {"true", false}, {"-1", false}, {"11", false}};
  for (const auto& c : cases) {
    ByteStream s(field(c.text));
    EXPECT_EQ(readBoolean(s.get(), "b"), c.value) << "[" << c.text << "]";
  }
}

// The definition of the scan, one byte at a time.
long referenceScan(const std::string& data, const std::string& marker) {
  size_t matched = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    matched = static_cast<unsigned char>(data[i]) == static_cast<unsigned char>(marker[matched]) ? matched + 1 : 0;
    if (matched == marker.size()) return static_cast<long>(i + 1);
  }
  return -1;
}

long scan(FILE* f, const std::string& marker) {
  return scanToMarker(f, reinterpret_cast<const unsigned char*>(marker.data()), static_cast<int>(marker.size()),
                      "Test");
}

// The scan without its "Could not find marker" line.
long scanQuietly(FILE* f, const std::string& marker) {
  long got{};
  capturedStdout([&] {
    got = scan(f, marker);
  });
  return got;
}

TEST(ScanToMarkerTest, SmallCases) {
  using namespace std::string_literals;
  static const struct {
    std::string data;
    std::string marker;
    long result;
    std::string rest;
  } cases[] = {
      {"xab", "ab", 3, ""},
      {"ab", "ab", 2, ""},          // marker at the very start
      {"abTAIL", "ab", 2, "TAIL"},  // the stream stands right after it
      {"aab", "ab", -1, ""},        // the breaking 'a' is not compared again
      {"aabab", "ab", 5, ""},
      {"xyz", "ab", -1, ""},
      {"", "ab", -1, ""},
      {"a\0b\0cz"s, "b\0c"s, 5, "z"},  // markers may hold 0 bytes
  };
  for (const auto& c : cases) {
    ByteStream s(c.data);
    std::string out = capturedStdout([&] {
      EXPECT_EQ(scan(s.get(), c.marker), c.result) << c.data;
    });
    if (c.result < 0) {
      EXPECT_NE(out.find("Could not find marker: Test\n"), std::string::npos);
    } else {
      EXPECT_EQ(out, "");
      EXPECT_EQ(s.rest(), c.rest) << c.data;
    }
  }
}

TEST(ScanToMarkerTest, StartsAtTheCurrentPositionAndCountsFromThere) {
  for (bool inMemory : {false, true}) {
    ByteStream s("MNxxMNyy", inMemory);
    ASSERT_EQ(scan(s.get(), "MN"), 2);
    EXPECT_EQ(getc(s.get()), 'x');
    EXPECT_EQ(scan(s.get(), "MN"), 3);
    EXPECT_EQ(s.rest(), "yy");
    capturedStdout([&] {
      EXPECT_EQ(scan(s.get(), "MN"), -1);  // at the end: nothing left
    });
    EXPECT_EQ(getc(s.get()), EOF);
  }
}

TEST(ScanToMarkerTest, AgreesWithByteByByteDefinitionOnRandomData) {
  std::mt19937 rng(1234);
  // Markers whose first byte occurs nowhere else in them (as the real ones),
  // and markers where it recurs.
  std::string unique, recurring;
  for (int i = 0; i < 128; ++i) {
    char c = static_cast<char>(rng() & 0xff);
    unique.push_back(c == '\x1d' ? 'u' : c);
    recurring.push_back(i % 7 == 0 ? '\x1d' : c);
  }
  unique[0] = '\x1d';
  const size_t kChunk = 128 << 10;  // the reader's buffer size: test across its edges
  for (int round = 0; round < 40; ++round) {
    const std::string& marker = round % 4 == 3 ? recurring : unique;
    size_t size = 1 + rng() % (3 * kChunk);
    std::string data(size, '\0');
    // Few distinct bytes make partial matches common.
    for (char& c : data) c = static_cast<char>(rng() % 4 == 0 ? marker[rng() % 3] : rng() & 0xff);
    int plants = rng() % 4;
    for (int p = 0; p < plants; ++p) {
      size_t at = rng() % size;
      size_t len = rng() % 2 ? marker.size() : 1 + rng() % (marker.size() - 1);  // whole or a prefix
      if (round % 5 == 0) at = kChunk - len / 2;  // straddling a buffer boundary
      for (size_t i = 0; i < len && at + i < size; ++i) data[at + i] = marker[i];
    }
    long expected = referenceScan(data, marker);
    for (bool inMemory : {false, true}) {
      ByteStream s(data, inMemory);
      long got = scanQuietly(s.get(), marker);
      ASSERT_EQ(got, expected) << "round " << round << " size " << size << " in memory " << inMemory;
      if (expected >= 0) {
        ASSERT_EQ(s.rest(), data.substr(static_cast<size_t>(expected))) << "round " << round;
      }
    }
  }
}

// Layouts around the reader's buffer edge, each scanned from a file and from
// a memory stream: the result is the definition's and the stream stands
// right after the marker.
TEST(ScanToMarkerTest, LayoutsAroundTheBufferEdge) {
  const std::string marker = "\x1d" "BCDEFGH";
  const size_t kChunk = 128 << 10;
  struct Layout {
    std::string what;
    std::string data;
  };
  std::vector<Layout> layouts;
  // The byte that breaks the partial match is the marker's first byte, which
  // is not compared again: the marker is missed, as the definition says.
  layouts.push_back({"a prefix right before the marker hides it", marker.substr(0, 3) + marker + "rest"});
  // The marker's first byte is the last byte of a buffer, with nothing before
  // it that begins a match; before it, one or two more first bytes.
  for (size_t run : {0, 1, 2}) {
    layouts.push_back({"first byte at the buffer's last, after " + std::to_string(run) + " more",
                       std::string(kChunk - 1 - run, 'z') + std::string(run, '\x1d') + marker + "rest"});
  }
  // A partial prefix just before the buffer edge, one other byte, then the
  // real marker.
  for (size_t at : {kChunk - 8, kChunk - 7, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk - 4}) {
    std::string data(at, 'z');
    data.replace(at - 4, 3, marker.substr(0, 3));
    layouts.push_back({"a partial prefix ending at " + std::to_string(at - 1), data + marker + "rest"});
  }
  EXPECT_EQ(referenceScan(layouts[0].data, marker), -1);
  for (const Layout& l : layouts) {
    long expected = referenceScan(l.data, marker);
    for (bool inMemory : {false, true}) {
      ByteStream s(l.data, inMemory);
      EXPECT_EQ(scanQuietly(s.get(), marker), expected) << l.what << (inMemory ? " in memory" : " in a file");
      if (expected >= 0) {
        EXPECT_EQ(s.rest(), "rest") << l.what;
      }
    }
  }
}

// One pass finds both markers wherever they stand, each as its own scan
// would: in a file, a memory stream, and a pipe, which cannot go back, so a
// second pass would find nothing.
TEST(ScanToMarkersTest, OnePassFindsBothAsTheirOwnScansWould) {
  std::mt19937 rng(99);
  const std::string first = "\x1d" "BCDEFGHIJKLMNOPQ";
  const std::string second = "\x59" "bcdefgh";
  const std::string recurring = "\x33" "xy" "\x33" "z";
  const size_t kSlice = 1 << 20;
  const struct {
    const char* what;
    size_t firstAt;   // npos: absent
    size_t secondAt;  // npos: absent
    const std::string* secondMarker;
  } cases[] = {
      {"first then second", 100, 5000, &second},
      {"second then first", 70000, 10, &second},
      {"both across the mapped slice's edge", kSlice - 5, kSlice + 300000, &second},
      {"second missing", 4000, std::string::npos, &second},
      {"first missing", std::string::npos, 4000, &second},
      {"a marker whose first byte recurs", 300, 200000, &recurring},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data(kSlice + 400000, '\0');
    for (char& ch : data) ch = static_cast<char>(rng() % 3 == 0 ? first[rng() % 2] : rng() & 0xff);
    // No random byte is a marker's first byte: each marker begins only where
    // it is planted.
    for (char& ch : data) {
      if (ch == first[0] || ch == (*c.secondMarker)[0]) ch = 'q';
    }
    if (c.firstAt != std::string::npos) data.replace(c.firstAt, first.size(), first);
    if (c.secondAt != std::string::npos) data.replace(c.secondAt, c.secondMarker->size(), *c.secondMarker);
    const long expectFirst = referenceScan(data, first);
    const long expectSecond = referenceScan(data, *c.secondMarker);
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(kind == 0 ? "file" : kind == 1 ? "memory" : "pipe");
      std::unique_ptr<ByteStream> bytes;
      FILE* stream = nullptr;
      int fds[2] = {-1, -1};
      std::thread writer;
      if (kind < 2) {
        bytes = std::make_unique<ByteStream>(data, kind == 1);
        stream = bytes->get();
      } else {
        ASSERT_EQ(pipe(fds), 0);
        writer = std::thread([&] {
          for (size_t at = 0; at < data.size();) {
            ssize_t put = write(fds[1], data.data() + at, data.size() - at);
            if (put <= 0) break;
            at += static_cast<size_t>(put);
          }
          close(fds[1]);
        });
        stream = fdopen(fds[0], "rb");
      }
      MarkerScan scans[] = {
          {reinterpret_cast<const unsigned char*>(first.data()), static_cast<int>(first.size())},
          {reinterpret_cast<const unsigned char*>(c.secondMarker->data()), static_cast<int>(c.secondMarker->size())},
      };
      EXPECT_EQ(capturedStdout([&] { scanToMarkers(stream, scans, 2); }), "");
      EXPECT_EQ(scans[0].end, expectFirst);
      EXPECT_EQ(scans[1].end, expectSecond);
      if (kind == 2) {
        // Drain, so that the writer ends.
        while (getc(stream) != EOF) {
        }
        writer.join();
        fclose(stream);
      }
    }
  }
}

TEST(HexTest, HexToBytes) {
  static const struct {
    const char* hex;
    int size;
    std::vector<unsigned char> bytes;
    const char* printed;
  } cases[] = {
      {"0A1b", 10, {0x0A, 0x1B}, ""},
      {"abc", 10, {0xAB, 0x0C}, ""},
      {"zz", 10, {}, ""},
      {"", 10, {}, ""},
      {"0az1", 10, {0x0A}, ""},        // a pair that starts with a non-digit ends the text
      {"a-12", 10, {0x0A, 0x12}, ""},  // a non-digit second character: the first digit alone
      {"00112233", 4, {0x00, 0x11, 0x22}, "[Utils] ERROR - HexToBytes is writing too far! 4 4\n"},
      {"FFFF", 3, {0xFF, 0xFF}, ""},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> out(static_cast<size_t>(c.size) + 4, 0xEE);
    int n{};
    std::string printed = capturedStdout([&] {
      n = hexToBytes(out.data(), c.size, c.hex);
    });
    EXPECT_EQ(printed, c.printed) << c.hex;
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.hex;
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + n), c.bytes) << c.hex;
    EXPECT_EQ(out[static_cast<size_t>(n)], 0) << c.hex;
    // Nothing is written past size bytes.
    for (size_t i = static_cast<size_t>(c.size); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.hex;
  }
}

TEST(HexTest, BytesToHexRoundTrip) {
  const unsigned char bytes[] = {0x00, 0xFF, 0x7a, 0x01};
  char out[9];
  EXPECT_EQ(bytesToHex(out, bytes, 2), 4);
  EXPECT_STREQ(out, "00ff");
  EXPECT_EQ(bytesToHex(out, bytes, 4), 8);
  EXPECT_STREQ(out, "00ff7a01");
  char untouched[2] = {'q', 'q'};
  EXPECT_EQ(bytesToHex(untouched, bytes, 0), 0);
  EXPECT_EQ(untouched[0], 'q');

  unsigned char back[6];
  EXPECT_EQ(hexToBytes(back, 6, out), 4);
  EXPECT_EQ(memcmp(back, bytes, 4), 0);
}

}  // namespace
