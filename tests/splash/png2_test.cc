// gtest first: Xlib's macros break its headers.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <memory>

#include "splash/png2.h"

#include "tests/fixtures/capture.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

// The reference picture every encoding below stores: 4 x 3 pixels (0xAARRGGBB)
// with opaque, transparent and half-transparent pixels, all values that
// survive 16-bit and low-depth round trips where those cases use them.
const std::vector<uint32_t> kReference = {
    0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,  //
    0x00000000, 0x80000000, 0x80FFFFFF, 0x01000000,  //
    0xFF123456, 0xFFFEDCBA, 0x40A0B0C0, 0xFF000000,  //
};

struct Decoded {
  PngDecodeResult result;
  DecodedPicture picture;
  // No test picture has a side of 100, so a decode that leaves the outputs alone can be told from
  // one that sets them.
  unsigned long width = 100;
  unsigned long height = 100;
  std::string out;
};

Decoded decodeBytes(const std::string& bytes, int depth) {
  Decoded d;
  FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  PictureSink sink(d.picture);
  d.out = capturedStdout([&] {
    d.result = decodePng(file, "mem.png", depth, sink, &d.width, &d.height);
    fflush(stdout);
  });
  fclose(file);
  return d;
}

// Multiplying by 0x010101 copies the level into red, green and blue: 128 gives 0x808080. The level
// must be at most 255, or it spills into the next byte.
uint32_t grey(uint32_t level, uint32_t alpha = 0xFF) { return alpha << 24 | level * 0x010101u; }

// A grey picture of 4 x 2 with levels that every depth can hold exactly.
PngPicture greyPicture(int bitDepth) {
  PngPicture p;
  p.width = 4;
  p.height = 2;
  p.bitDepth = bitDepth;
  p.colourType = PNG_COLOR_TYPE_GRAY;
  // The largest sample of the depth, such as 1, 3, 15 or 255, is full white, which is why
  // kGreyExpected serves the different depths.
  uint16_t top = uint16_t((1u << bitDepth) - 1);
  p.samples = {0, top, 0, top, top, 0, top, 0};
  return p;
}

const std::vector<uint32_t> kGreyExpected = {grey(0), grey(255), grey(0), grey(255),
                                             grey(255), grey(0), grey(255), grey(0)};

// Collects the distinct colours in the order they first appear and stores each pixel as an index
// into them. With alpha, colours that differ in alpha alone get entries of their own: 0x00000000
// and 0x80000000 are two, without alpha one. The caller must keep the number of colours within
// what bitDepth can index, and argb.size() a multiple of width.
PngPicture paletteOf(const std::vector<uint32_t>& argb, int bitDepth, bool withAlpha, uint32_t width) {
  PngPicture p;
  p.width = width;
  p.height = uint32_t(argb.size() / width);
  p.bitDepth = bitDepth;
  p.colourType = PNG_COLOR_TYPE_PALETTE;
  for (uint32_t v : argb) {
    uint32_t entry = 0;
    while (entry < p.palette.size() && !(p.palette[entry] == (v & 0xFFFFFF) &&
                                         (!withAlpha || p.paletteAlpha[entry] == v >> 24)))
      ++entry;
    if (entry == p.palette.size()) {
      p.palette.push_back(v & 0xFFFFFF);
      if (withAlpha) p.paletteAlpha.push_back(uint8_t(v >> 24));
    }
    p.samples.push_back(uint16_t(entry));
  }
  return p;
}

PngPicture withDepth16(PngPicture p) {
  // Each 8-bit sample becomes high byte v, low byte 0x5A: stripping must keep v.
  p.bitDepth = 16;
  // 255 becomes 0xFF5A. Its high byte is 255 again, while scaling to 8 bits with rounding would
  // give 254, so the two ways can be told apart.
  for (uint16_t& s : p.samples) s = uint16_t(s << 8 | 0x5A);
  return p;
}

// Leaves the alpha byte out, so the picture to expect from it is opaque(argb).
PngPicture rgbOf(const std::vector<uint32_t>& argb, uint32_t width) {
  PngPicture p;
  p.width = width;
  p.height = uint32_t(argb.size() / width);
  p.colourType = PNG_COLOR_TYPE_RGB;
  for (uint32_t v : argb) p.samples.insert(p.samples.end(), {uint16_t(v >> 16 & 0xFF), uint16_t(v >> 8 & 0xFF),
                                                             uint16_t(v & 0xFF)});
  return p;
}

// Asks for another storage order alone; the samples and the pixels to expect stay the same.
PngPicture interlaced(PngPicture p) {
  p.interlaced = true;
  return p;
}

std::vector<uint32_t> opaque(std::vector<uint32_t> argb) {
  for (uint32_t& v : argb) v |= 0xFF000000;
  return argb;
}

// A picture large enough (13 x 11) that all seven Adam7 passes hold pixels.
std::vector<uint32_t> gradient() {
  // The largest channel values are 12 * 19 + 10 = 238, 240, 230 and 120, so none spills into the
  // next. The alpha differs for all 143 pixels, as y stays below 19, so the palette case needs 143
  // entries, which depth 8 can index.
  std::vector<uint32_t> v;
  for (uint32_t y = 0; y < 11; ++y)
    for (uint32_t x = 0; x < 13; ++x) v.push_back((x * 19 + y) << 24 | (x * 20) << 16 | (y * 23) << 8 | (x * y));
  return v;
}

struct EncodingCase {
  const char* name;
  PngPicture picture;
  std::vector<uint32_t> expected;  // at depth 32, so alpha is kept
  const char* message;             // printed by the loader, or ""
};

// googletest finds this by name and argument type and prints the case name in its reports rather
// than the bytes of the struct.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class PngEncodings : public testing::TestWithParam<EncodingCase> {};

TEST_P(PngEncodings, GiveTheSamePictureAsEightBitRgba) {
  const EncodingCase& c = GetParam();
  Decoded d = decodeBytes(pngBytes(c.picture), 32);
  ASSERT_EQ(d.result, PngDecodeResult::ok) << d.out;
  EXPECT_EQ(d.width, c.picture.width);
  EXPECT_EQ(d.height, c.picture.height);
  ASSERT_EQ(d.picture.pixels.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_EQ(d.picture.pixels[i], c.expected[i]) << "pixel " << i << std::hex << " got " << d.picture.pixels[i];
  EXPECT_EQ(d.out, c.message);
}

std::vector<EncodingCase> encodingCases() {
  std::vector<EncodingCase> cases;
  cases.push_back({"Rgba8", rgbaPicture(4, 3, kReference), kReference, "[HttpDownloader] RGB - ALPHA Image found\n"});
  cases.push_back({"Rgba16", withDepth16(rgbaPicture(4, 3, kReference)), kReference,
                   "[HttpDownloader] RGB - ALPHA Image found\n"});
  cases.push_back({"Rgb8", rgbOf(kReference, 4), opaque(kReference), "[HttpDownloader] RGB Image found\n"});
  cases.push_back({"Rgb16", withDepth16(rgbOf(kReference, 4)), opaque(kReference),
                   "[HttpDownloader] RGB Image found\n"});
  {
    PngPicture p = rgbOf({0xFF102030, 0xFFA0B0C0}, 2);
    // The colour marked here is that of the second pixel. It comes back with alpha 0 and its
    // colour bytes kept, and the message is still the one for RGB.
    p.transparentRgb = 0xA0B0C0;
    cases.push_back({"RgbWithTrns", p, {0xFF102030, 0x00A0B0C0}, "[HttpDownloader] RGB Image found\n"});
  }
  cases.push_back({"Palette8", paletteOf(opaque(kReference), 8, false, 4), opaque(kReference), ""});
  cases.push_back({"Palette8WithTrns", paletteOf(kReference, 8, true, 4), kReference, ""});
  // Four distinct colours, the most that a 2-bit palette holds. One bit holds two, so depth 1 gets
  // its own picture with two opaque colours and no palette alpha.
  const std::vector<uint32_t> four = {0xFF0000FF, 0x80FF0000, 0xFF00FF00, 0x00FFFFFF,
                                      0x80FF0000, 0xFF0000FF, 0x00FFFFFF, 0xFF00FF00};
  for (int depth : {1, 2, 4}) {
    std::vector<uint32_t> colours = depth == 1 ? std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF,
                                                                       0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00}
                                               : four;
    static const char* names[] = {"", "Palette1", "Palette2", "", "Palette4"};
    cases.push_back({names[depth], paletteOf(colours, depth, depth != 1, 4), colours, ""});
  }
  for (int depth : {1, 2, 4, 8, 16}) {
    static const char* names[] = {"", "Grey1", "Grey2", "", "Grey4", "", "", "", "Grey8", "", "", "", "", "", "", "",
                                  "Grey16"};
    PngPicture p = greyPicture(depth);
    // Scaled with rounding, 0x00C8 would become 1 and 0xFF37 would become 254. Dropping the low
    // byte gives the 0 and 255 of kGreyExpected.
    if (depth == 16)
      for (uint16_t& s : p.samples) s = s ? 0xFF37 : 0x00C8;
    cases.push_back({names[depth], p, kGreyExpected, ""});
  }
  {
    PngPicture p = greyPicture(8);
    p.transparentGrey = 0;
    std::vector<uint32_t> expected = kGreyExpected;
    for (uint32_t& v : expected)
      if (v == grey(0)) v = grey(0, 0);
    cases.push_back({"Grey8WithTrns", p, expected, ""});
  }
  {
    PngPicture p;
    p.width = 3;
    p.height = 1;
    p.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Level and alpha take turns: (0, 255), (128, 128), (255, 0). The 16-bit case widens the alpha
    // samples too, and they must come back the same.
    p.samples = {0, 255, 128, 128, 255, 0};
    cases.push_back({"GreyAlpha8", p, {grey(0), grey(128, 128), grey(255, 0)}, ""});
    cases.push_back({"GreyAlpha16", withDepth16(p), {grey(0), grey(128, 128), grey(255, 0)}, ""});
  }
  cases.push_back({"InterlacedRgba", interlaced(rgbaPicture(13, 11, gradient())), gradient(),
                   "[HttpDownloader] RGB - ALPHA Image found\n"});
  cases.push_back({"InterlacedRgb16", interlaced(withDepth16(rgbOf(gradient(), 13))), opaque(gradient()),
                   "[HttpDownloader] RGB Image found\n"});
  cases.push_back({"InterlacedPaletteWithTrns", interlaced(paletteOf(gradient(), 8, true, 13)), gradient(), ""});
  {
    // At 4 x 2 the second, third and fifth Adam7 passes hold no pixels, so this case covers empty
    // passes.
    PngPicture p = interlaced(greyPicture(2));
    cases.push_back({"InterlacedGrey2", p, kGreyExpected, ""});
  }
  return cases;
}

// The case names become part of the test names, so they must be unique, not empty, and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Png, PngEncodings, testing::ValuesIn(encodingCases()),
                         [](const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// The table fixes the loader's rounding, which is not the exact blend: 0 at alpha 128 over white
// would be 255 * 127 / 255 = 127, but the table has 126. Alpha 255 still returns the colour itself
// and alpha 0 pure white.
TEST(PngBlend, OverWhiteInTheLoadersArithmetic) {
  struct Case {
    unsigned channel, alpha, expected;
  } cases[] = {
      {0, 128, 126}, {255, 128, 254}, {0, 1, 253},   {0, 255, 0},     {77, 255, 77}, {255, 255, 255},
      {0, 0, 255},   {200, 0, 255},   {255, 0, 255}, {100, 200, 133},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blendOverWhite(c.channel, c.alpha), c.expected) << "C " << c.channel << " A " << c.alpha;
}

// The column comes first in at: at(3, 1) is pixel 1 * 4 + 3 = 7 of kReference, 0x01000000. The top
// byte keeps the source alpha although the colour is already blended.
TEST(PngBlend, BelowDepth32BlendsAndKeepsTheAlphaByte) {
  Decoded d = decodeBytes(pngBytes(rgbaPicture(4, 3, kReference)), 24);
  ASSERT_EQ(d.result, PngDecodeResult::ok);
  EXPECT_EQ(d.picture.at(0, 0), 0xFFFF0000u);  // opaque keeps its colour
  EXPECT_EQ(d.picture.at(0, 1), 0x00FFFFFFu);  // transparent becomes white
  EXPECT_EQ(d.picture.at(1, 1), 0x807E7E7Eu);  // half-transparent black: 126
  EXPECT_EQ(d.picture.at(2, 1), 0x80FEFEFEu);  // half-transparent white: 254
  EXPECT_EQ(d.picture.at(3, 1), 0x01FDFDFDu);  // A = 1 over black: 253
}

// Files that fail, with what the size outputs must hold afterwards.
struct FailureCase {
  const char* name;
  std::string bytes;
  PngDecodeResult result;
  // 100 x 100, the preset, when the header could not be read; the picture's own size once it was.
  unsigned long width, height;
  /// Printed before the failure once the header is read.
  const char* typeMessage = "";
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PngFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(PngFailures, ReportAndKeepOrSetTheSize) {
  const FailureCase& c = GetParam();
  Decoded d = decodeBytes(c.bytes, 24);
  EXPECT_EQ(d.result, c.result);
  EXPECT_EQ(d.out, std::string(c.typeMessage) + "[HttpDownloader] Failed to load PNG: mem.png\n");
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
}

std::string cutOff(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }

std::vector<FailureCase> failureCases() {
  std::vector<uint32_t> noise;
  // The product wraps at 32 bits, which is defined for unsigned values, and the shift leaves 24
  // bits of colour below an opaque alpha. Such scattered values compress badly, so pixel data
  // fills most of the file and its middle lies within it.
  for (uint32_t i = 0; i < 300 * 200; ++i) noise.push_back(0xFF000000 | (i * 2654435761u >> 8));
  std::string big = pngBytes(rgbaPicture(300, 200, noise));
  std::string bigInterlaced = pngBytes(interlaced(rgbaPicture(300, 200, noise)));
  std::string corrupt = big;
  corrupt[big.size() / 2] = char(corrupt[big.size() / 2] ^ 0x55);
  const char* rgba = "[HttpDownloader] RGB - ALPHA Image found\n";
  // The signature is 8 bytes and the header chunk runs from byte 8 to byte 32, so the cut at 20
  // falls inside it and the size stays at its preset. Cut at half, the file still has its whole
  // header, so the type line is printed and 300 x 200 stored before the data runs out.
  return {
      {"TextFile", "this is not a picture at all\n", PngDecodeResult::badData, 100, 100},
      {"Empty", "", PngDecodeResult::badData, 100, 100},
      {"SignatureOnly", cutOff(big, 8), PngDecodeResult::badData, 100, 100},
      {"CutInHeader", cutOff(big, 20), PngDecodeResult::badData, 100, 100},
      {"CutInPixelData", cutOff(big, big.size() / 2), PngDecodeResult::badData, 300, 200, rgba},
      {"CutInterlaced", cutOff(bigInterlaced, bigInterlaced.size() / 2), PngDecodeResult::badData, 300, 200, rgba},
      {"CorruptPixelData", corrupt, PngDecodeResult::badData, 300, 200, rgba},
  };
}

INSTANTIATE_TEST_SUITE_P(Png, PngFailures, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Notes the size it is offered and takes nothing.
class RefusingSink : public PngPixelSink {
 public:
  // Returning false ends the decode before a row is delivered, so the largest allowed pictures can
  // be tested without memory or data for their pixels.
  bool begin(uint32_t width, uint32_t height) override {
    offered = std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  void putRow(uint32_t, const uint32_t*) override {}
  std::string offered;
};

TEST(PngLimits, PicturesOverTheLimitsAreRefusedBeforeTheirPixelsHaveAPlace) {
  for (const PngLimitCase& c : pngLimitCases()) {
    SCOPED_TRACE(c.name);
    std::string bytes = headerOnlyPng(c.width, c.height, c.interlace);
    ASSERT_EQ(bytes.size(), 57u);
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    RefusingSink sink;
    unsigned long width = 100, height = 100;
    PngDecodeResult result{};
    std::string out = capturedStdout([&] {
      result = decodePng(file, "mem.png", 24, sink, &width, &height);
      fflush(stdout);
    });
    fclose(file);
    if (c.refused) {
      EXPECT_EQ(result, PngDecodeResult::badData);
      EXPECT_EQ(out, "[HttpDownloader] Failed to load PNG: mem.png\n");
      EXPECT_EQ(sink.offered, "");
      EXPECT_EQ(width, 100u);
      EXPECT_EQ(height, 100u);
    } else {
      EXPECT_EQ(result, PngDecodeResult::sinkRefused);
      EXPECT_EQ(out, "[HttpDownloader] RGB - ALPHA Image found\n");
      EXPECT_EQ(sink.offered, std::to_string(c.width) + " x " + std::to_string(c.height));
      EXPECT_EQ(width, c.width);
      EXPECT_EQ(height, c.height);
    }
  }
}

// The loader proper, making Xlib images on a real display.
class PngXImage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Xvfb();
    ASSERT_TRUE(server_->running());
    display_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(display_, nullptr);
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    delete server_;
  }
  void useDepth(int depth) {
    xorg_initialize(display_, DefaultRootWindow(display_), depth, DefaultVisual(display_, DefaultScreen(display_)));
  }
  struct Load {
    XImage* image;
    unsigned long width = 100, height = 100;
    std::string out;
  };
  Load load(const std::string& path) {
    Load l;
    l.out = capturedStdout([&] {
      l.image = xorg_load_image_from_png(path.c_str(), &l.width, &l.height);
      fflush(stdout);
    });
    return l;
  }

  static Xvfb* server_;
  static Display* display_;
  TempDir dir_;
};

Xvfb* PngXImage::server_ = nullptr;
Display* PngXImage::display_ = nullptr;

TEST_F(PngXImage, HoldsTheBlendedPixelsAtDepth24AndTheRawOnesAtDepth32) {
  std::string path = dir_.sub("reference.png");
  writePng(path, rgbaPicture(4, 3, kReference));
  for (int depth : {24, 32}) {
    useDepth(depth);
    Load l = load(path);
    ASSERT_NE(l.image, nullptr) << l.out;
    EXPECT_EQ(l.out, "[HttpDownloader] RGB - ALPHA Image found\n");
    EXPECT_EQ(l.width, 4u);
    EXPECT_EQ(l.height, 3u);
    EXPECT_EQ(l.image->format, ZPixmap);
    EXPECT_EQ(l.image->depth, depth);
    EXPECT_EQ(l.image->bitmap_pad, 32);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        uint32_t v = kReference[size_t(y) * 4 + size_t(x)];
        // The expected value comes from composePixel, so this checks how pixels are placed in the
        // image; the blended numbers themselves are fixed by the PngBlend tests.
        uint32_t expected = composePixel(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24, depth);
        // At depth 24 the top byte is no part of the pixel, so it is left out on both sides.
        unsigned long mask = depth == 32 ? 0xFFFFFFFFul : 0xFFFFFFul;
        EXPECT_EQ(XGetPixel(l.image, x, y) & mask, expected & mask) << depth << " at " << x << "," << y;
      }
    }
    XDestroyImage(l.image);
  }
}

TEST_F(PngXImage, MissingFileLeavesTheSize) {
  useDepth(24);
  std::string path = dir_.sub("missing.png");
  // The file cannot be opened, so no header is read and the preset size stays.
  Load l = load(path);
  EXPECT_EQ(l.image, nullptr);
  EXPECT_EQ(l.out, "[HttpDownloader] Unable to open file for reading: " + path + "\n");
  EXPECT_EQ(l.width, 100u);
  EXPECT_EQ(l.height, 100u);
}

TEST_F(PngXImage, ImageThatCannotBeMadeReportsWithThePngSize) {
  // Xlib refuses images of depth 0.
  useDepth(0);
  std::string path = dir_.sub("rgb.png");
  writePng(path, rgbOf(opaque(kReference), 4));
  // The PNG itself can be decoded, so 4 x 3 is stored although no image comes back. A null image
  // therefore does not mean that the size is unchanged.
  Load l = load(path);
  EXPECT_EQ(l.image, nullptr);
  EXPECT_EQ(l.out, "[HttpDownloader] RGB Image found\n[HttpDownloader] Failed to create XImage for PNG: " + path + "\n");
  EXPECT_EQ(l.width, 4u);
  EXPECT_EQ(l.height, 3u);
}

}  // namespace
