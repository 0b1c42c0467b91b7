// Versions beyond 2^31 - 1 in a real second run. The runner reads versions
// into the platform's `long`: at 64 bits 03000000000 is newer than
// 02500000000, at 32 bits (the i386 runner) both saturate to 2147483647, so
// the installed component counts as current and nothing is extracted.

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

const bool kLongIs32Bits = sizeof(long) == 4;

const char kGuNewer[] = "[Extractor] Our GU version is newer than existing latest version so will extract and run\n";
const char kAppNewer[] = "[Extractor] Our App version is newer than existing latest version so will extract and run\n";
const char kAppNotNewer[] = "[Extractor] Latest App version is newer or same as our version so will just run\n";
const char kNoExtraction[] = "[Extractor] Running without extraction now\n";

const char kBelow[] = "02500000000";
const char kAbove[] = "03000000000";

struct VersionCase {
  const char* name;
  bool guChanges;  // else the App version changes
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class LongVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(LongVersionTest, NewerBeyondLongMaxOnlyAt64Bits) {
  const VersionCase& c = GetParam();
  PackageSandbox box;
  PackageBuilder first;
  (c.guChanges ? first.tail.guVersion : first.tail.appVersion) = kBelow;
  ProcessResult r = box.run(first.build(box.work(""), box.work("first-installer")));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_TRUE(box.record().present);

  PackageBuilder second = first;
  (c.guChanges ? second.tail.guVersion : second.tail.appVersion) = kAbove;
  r = box.run(second.build(box.work(""), box.work("second-installer")));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  const char* decision = kLongIs32Bits ? kAppNotNewer : (c.guChanges ? kGuNewer : kAppNewer);
  EXPECT_NE(r.out.find(decision), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(kNoExtraction) != std::string::npos, kLongIs32Bits) << r.out;

  GuRecord gu = box.record();
  ASSERT_TRUE(gu.present) << r.out;
  ASSERT_GE(gu.argv.size(), 3u);
  // Only an extracted GU changes which GU folder is the newest.
  std::string guVersion = c.guChanges && !kLongIs32Bits ? second.tail.guVersion : first.tail.guVersion;
  EXPECT_EQ(gu.argv[2], box.masterInside() + "/Quolvane-Quolvane-" + guVersion + "-complete/gu.jar");
}

const VersionCase kCases[] = {{"Gu", true}, {"App", false}};

INSTANTIATE_TEST_SUITE_P(Cases, LongVersionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
