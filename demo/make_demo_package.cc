// Writes the demo package: this build tree's runner with the demo GU, the
// jlinked runtime and a small demo App, installing per user as
// "QuolvaneDemo". With --mac, an application bundle QuolvaneDemo.app in the
// folder OUTPUT around the macOS runner, its runtime in JRE bundle layout.
// Usage: make_demo_package OUTPUT [runner]
//        make_demo_package --mac FOLDER [macrunner]

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/bundle_builder.h"
#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// A diagonal blue-to-orange gradient with a darker frame.
std::string demoSplash(uint32_t width, uint32_t height) {
  std::vector<uint32_t> argb(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t t = (x + y) * 255 / (width + height);
      bool frame = x < 6 || y < 6 || x >= width - 6 || y >= height - 6;
      uint32_t r = frame ? 20 : 40 + t * 200 / 255, g = frame ? 30 : 90 + t / 3, b = frame ? 60 : 220 - t * 180 / 255;
      argb[size_t(y) * width + x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  return pngBytes(rgbaPicture(width, height, argb));
}

void describeDemo(PackageBuilder& demo) {
  demo.guJar = std::string(QV_BINARY_DIR) + "/demo/demo-gu.jar";
  demo.tail.appName = "QuolvaneDemo";
  demo.launch.appName = "QuolvaneDemo";
  demo.launch.mainClass = "qvdemo.DemoGu";
  demo.launch.classOnUpdate = "qvdemo.DemoGu";
  demo.launch.compatibilityClass = "qvdemo.DemoCompatibility";
  demo.launch.jvmMem = 128;
  demo.launch.extraArgs = {"--shown-by-the-demo"};
  demo.params.insert(demo.params.end(), {{"language", "en"}, {"splash_buffer", "8"}});
  demo.appEntries = {{ComponentEntry::kFile, "readme.txt", "The demo App: a placeholder the demo GU would run.\n", ""}};
  demo.splashPng = demoSplash(420, 220);
}

}  // namespace

int main(int argc, char** argv) {
  bool mac = argc > 1 && std::string(argv[1]) == "--mac";
  int first = mac ? 2 : 1;
  if (argc <= first) {
    fprintf(stderr, "usage: %s OUTPUT [runner]\n       %s --mac FOLDER [macrunner]\n", argv[0], argv[0]);
    return 2;
  }
  TempDir work("qvdemo");
  std::string written;
  if (mac) {
    BundleBuilder bundle;
    bundle.executableName = "QuolvaneDemo";
    if (argc > first + 1) bundle.package.runner = argv[first + 1];
    describeDemo(bundle.package);
    // A per-user install never elevates.
    bundle.withElevMac = false;
    written = bundle.build(work.path(), argv[first]);
  } else {
    PackageBuilder demo;
    if (argc > first + 1) demo.runner = argv[first + 1];
    describeDemo(demo);
    written = demo.build(work.path(), argv[first]);
  }
  if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
    fprintf(stderr, "make_demo_package: building the package failed\n");
    return 1;
  }
  printf("Demo package written to %s\n", written.c_str());
  return 0;
}
