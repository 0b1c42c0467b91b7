#include "support/markers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Test code may hold the markers as constants; product code never does.
const char kTailHex[] =
    "1d432a505b7a1f642347212417323c50216c0466295c297b0b5b19332f4f0f4d"
    "2758182415394e792b7615593d574900112905652b1070665e2d406075433008"
    "614a747e401b533b5646371e4b2c725930443a3c2f44782b2665717139732523"
    "101451243170104a0d05572a060a53214d2c130036291a74472d1a552c2f4263";
const char kParamsHex[] =
    "59bdc952aa35adbb10efde672c47e0b5d4821f8152a102442aebaa7b793b9345"
    "aed2097a3e2f2efaff1df09b197c15b81e6dc610417e5ced51b1191c3ce294d8";

// Blanks are dropped first, then digits are taken in pairs, so "1d 43" gives two bytes. A single
// digit left at the end is ignored.
std::string unhex(const char* hex) {
  std::string bytes;
  std::string digits;
  for (const char* p = hex; *p; ++p) {
    if (*p != ' ') digits.push_back(*p);
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable matters: a plain char above 0x7f could be negative, and its shift
  // would then index outside kDigits.
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Splits the list at ':' and skips empty parts, so "a::b:" gives "a" and "b". The last part ends
// at the size of the text, and the step past it ends the loop.
std::vector<std::string> productPrograms() {
  std::vector<std::string> programs;
  std::string all = QV_PRODUCT_PROGRAMS;
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) programs.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return programs;
}

TEST(MarkersTest, BuiltAtRunTimeWithTheKnownBytes) {
  const std::string tail = unhex(kTailHex);
  const std::string params = unhex(kParamsHex);
  ASSERT_EQ(tail.size(), 128u);
  ASSERT_EQ(params.size(), 64u);
  std::vector<unsigned char> built = allocAndInitMarker();
  EXPECT_EQ(std::string(built.begin(), built.end()), tail);
  unsigned char p[kParamsMarkerLength];
  initParamsMarker(p);
  // The marker may hold 0 bytes, so its length comes from the array and not from a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), sizeof p), params);

  // The probe program prints what it built, from a process of its own.
  ProcessResult r = runProcess({QV_MARKER_PROBE});
  EXPECT_EQ(r.out, hex(tail) + "\n" + hex(params) + "\n");
}

TEST(MarkersTest, NoProductProgramHoldsAMarkerOrEndsWithItsBeginning) {
  const std::string markers[] = {unhex(kTailHex), unhex(kParamsHex)};
  std::vector<std::string> programs = productPrograms();
  ASSERT_FALSE(programs.empty());
  for (const std::string& program : programs) {
    std::string image = readFile(program);
    // Nothing can be found in an empty image, so without this check it would pass the searches
    // below unnoticed.
    ASSERT_FALSE(image.empty()) << program;
    for (const std::string& marker : markers) {
      EXPECT_EQ(image.find(marker), std::string::npos) << program << " holds a marker";
      // A package appends its tail right after the image: the scan would miss
      // a marker whose beginning the image already ends with.
      for (size_t n = 1; n < marker.size(); ++n) {
        // The size must be tested first: for an image shorter than n the subtraction wraps around,
        // and compare throws on a start beyond the end. n stops one short of the marker's length
        // because find has already covered the whole marker.
        ASSERT_FALSE(image.size() >= n && image.compare(image.size() - n, n, marker, 0, n) == 0)
            << program << " ends with the first " << n << " bytes of a marker";
      }
    }
  }
}

}  // namespace
