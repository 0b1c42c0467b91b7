// Children of the run thread while GNUstep runs the application on the main
// thread (and starts its own helpers there): every wait of the Spawner gets
// its own child's status.

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/fixtures/elevation_online_fixtures.h"

namespace {

TEST(BundleChildren, EveryUnpack200OfTheAppReportsItsStatus) {
  constexpr int kPacked = 100;
  BundleRun bundle;
  for (int i = 0; i < kPacked; ++i) {
    bundle.builder.package.appEntries.push_back(
        {ComponentEntry::kPack200, "lib/packed" + std::to_string(i) + ".jar", "content " + std::to_string(i), ""});
  }
  ProcessResult r = bundle.run();
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string out = withoutLogPrefixes(r.out);
  EXPECT_EQ(out.find("[Spawner] Waiting for"), std::string::npos) << out;
  // The LZMA tool for each of GU, JRE and App, the JRE's unpack200 and
  // "-Xshare:dump", then one unpack200 for each packed App entry.
  int succeeded = 0;
  for (const std::string& line : linesContaining(out, "Spawn call done ")) {
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " 0.") == 0) ++succeeded;
  }
  EXPECT_EQ(succeeded, kPacked + 5) << out;
}

}  // namespace
