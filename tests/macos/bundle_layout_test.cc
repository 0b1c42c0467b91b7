// Where a bundle keeps its Params block and its wrapper tail. Each run stops
// right after the tail fields (the package has no GU, and nothing is
// installed), so it shows what was read from where.

#include <gtest/gtest.h>

#include "tests/macos/bundle_run.h"
#include "tests/fixtures/elevation_online_fixtures.h"

namespace {

struct LayoutCase {
  // Also becomes the gtest name of the case through the generator at the end of the table, so it
  // must be unique and made of letters, digits or underscores.
  const char* what;
  ParamsPlace params;
  TailPlace tail;
  // Only the property list case sets this; the other cases leave it empty.
  std::string paramsPrefix;
  // When true, the executable gets a Params block of its own, which the runner is expected to
  // ignore.
  bool paramsInExecutable;
  bool tailFileWithMarker;
  /// -1: whatever the shifted fields lead to.
  int exitCode;
  /// Lines that must be in the output (without log prefixes); "@" stands for
  /// the executable's folder.
  std::vector<std::string> lines;
  // Substrings searched for anywhere in the output, unlike the whole lines above; "@" is expanded
  // here too.
  std::vector<std::string> absent;
};

// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

std::string expand(std::string line, const std::string& exeFolder) {
  // The search resumes behind the inserted folder, so an "@" inside the folder's own name is not
  // expanded again and the loop ends. With "/b/MacOS", "@/../Resources/Tail" becomes
  // "/b/MacOS/../Resources/Tail" and the next search starts at index 8.
  for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + exeFolder.size())) {
    line.replace(at, 1, exeFolder);
  }
  return line;
}

// Printed once the tail fields were read and name no GU, so it proves that the tail was found and
// understood.
const std::string kJustLauncher = "[Extractor] Unable to run (we are just a launcher)";
// Holds the jre_name of the package's own Params; the decoy blocks carry other values, so this
// line tells which block was read.
const std::string kReadFromFile = "[DynProps] Dynamic Param 0: jre_name=[Mac64JRE]";
// Its absence shows that the tail's fields did not come out at their right places.
const std::string kMasterOfTail = "/Library/Application Support/Quolvane-TestApp";

class BundleLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BundleLayoutTest, ReadsEachBlockFromItsPlace) {
  const LayoutCase& c = GetParam();
  BundleRun bundle;
  bundle.builder.package.tail.guVersion.clear();
  bundle.builder.params = c.params;
  bundle.builder.tail = c.tail;
  bundle.builder.paramsPrefix = c.paramsPrefix;
  bundle.builder.paramsInExecutable = c.paramsInExecutable;
  // Set in every case, with a value unlike the package's, so that a read from the executable would
  // show up in the output.
  bundle.builder.executableParams = {{"jre_name", "FromTheExecutable"}};
  bundle.builder.tailFileWithMarker = c.tailFileWithMarker;
  // The bundle is built ahead of the run because the steps below still add files to its Resources
  // folder.
  const std::string& executable = bundle.build();
  std::string exeFolder = executable.substr(0, executable.rfind('/'));
  std::string resources = bundleResources(executable);
  if (c.params == ParamsPlace::kBoth) {
    // The second file holds other Params: they must not be read.
    PackageLayout other = bundle.builder.package.layout(bundle.box().work(""));
    // Everything but the Params stays as in the package, so jre_name alone tells the two files
    // apart.
    other.params = {{"jre_name", "FromLocversion"}};
    writeParamsFile(other, resources + "/params.lproj/locversion.plist", "");
  }
  // Replaces nothing the run needs: the executable carries the real tail, and falling through to
  // this file would print "No tail found".
  if (c.tail == TailPlace::kExecutableAndTailFile) writeFile(resources + "/Tail", "not a tail");

  ProcessResult r = bundle.run();
  std::string out = withoutLogPrefixes(r.out);
  if (c.exitCode >= 0) {
    EXPECT_EQ(r.exitCode, c.exitCode) << out << r.err;
  }
  for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(out, expand(line, exeFolder))) << line << "\n" << out;
  for (const std::string& text : c.absent) {
    EXPECT_EQ(out.find(expand(text, exeFolder)), std::string::npos) << text << "\n" << out;
  }
}

const std::string kAppParams = "File exists: @/../Resources/AppParams.excludefromsigning";
const std::string kParamsFailure =
    "[Extractor] *********************** Failed to extract wrapper params - couldn't open params file";

// The values after the two places are paramsPrefix, paramsInExecutable, tailFileWithMarker and the
// exit code. A tail file holds the fields without a marker, so "TailFile" expects no "Found tail
// marker". "TailFileMustNotCarryTheMarker" adds one, which shifts the fields; its exit code is
// therefore -1 and only the output is checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, BundleLayoutTest,
    ::testing::Values(
        LayoutCase{"AppParams", ParamsPlace::kAppParams, TailPlace::kExecutable, "", false, false, 1,
                   {"[Extractor] The executable dir is @", kAppParams, kReadFromFile, "[Extractor] Found tail marker",
                    kJustLauncher},
                   {"No tail found"}},
        LayoutCase{"BothParamsFiles", ParamsPlace::kBoth, TailPlace::kExecutable, "", false, false, 1,
                   {kAppParams, kReadFromFile, kJustLauncher}, {"FromLocversion"}},
        LayoutCase{"LocversionOnly", ParamsPlace::kLocversion, TailPlace::kExecutable, "", false, false, 1,
                   {kReadFromFile, kJustLauncher}, {"File exists"}},
        LayoutCase{"PropertyListBeforeTheMarker", ParamsPlace::kLocversion, TailPlace::kExecutable,
                   "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n", false, false, 1,
                   {kReadFromFile, kJustLauncher}, {}},
        LayoutCase{"NoParamsFile", ParamsPlace::kNone, TailPlace::kExecutable, "", false, false, 1,
                   {kParamsFailure}, {"File exists", "Found tail marker"}},
        LayoutCase{"ParamsOfTheExecutableAreIgnored", ParamsPlace::kNone, TailPlace::kExecutable, "", true, false, 1,
                   {kParamsFailure}, {"FromTheExecutable"}},
        LayoutCase{"ParamsFileWinsOverTheExecutable", ParamsPlace::kAppParams, TailPlace::kExecutable, "", true,
                   false, 1, {kReadFromFile, kJustLauncher}, {"FromTheExecutable"}},
        LayoutCase{"TailOfTheExecutableWinsOverTheTailFile", ParamsPlace::kAppParams,
                   TailPlace::kExecutableAndTailFile, "", false, false, 1,
                   {"[Extractor] Found tail marker", kJustLauncher}, {"No tail found"}},
        LayoutCase{"TailFile", ParamsPlace::kAppParams, TailPlace::kTailFile, "", false, false, 1,
                   {"Could not find marker: Tail", "[Extractor] No tail found. Trying @/../Resources/Tail",
                    kJustLauncher},
                   {"Found tail marker"}},
        LayoutCase{"TailFileMustNotCarryTheMarker", ParamsPlace::kAppParams, TailPlace::kTailFile, "", false, true, -1,
                   {"[Extractor] No tail found. Trying @/../Resources/Tail"}, {kMasterOfTail}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.what); });

TEST(BundleLayout, NoTailAnywhereEndsWithOne) {
  BundleRun bundle;
  // The tail then lies only in Resources/Tail, so deleting that file below leaves the bundle
  // without one.
  bundle.builder.tail = TailPlace::kTailFile;
  const std::string& executable = bundle.build();
  std::string tailFile = bundleResources(executable) + "/Tail";
  ASSERT_EQ(unlink(tailFile.c_str()), 0);
  ProcessResult r = bundle.run();
  EXPECT_EQ(r.exitCode, 1);
  std::string exeFolder = executable.substr(0, executable.rfind('/'));
  EXPECT_TRUE(hasLine(withoutLogPrefixes(r.out),
                      "[Extractor] ************************* Failed to extract wrapper tail - couldn't open file " +
                          exeFolder + "/../Resources/Tail"))
      << r.out;
}

// Resource paths longer than their buffers (2047 characters for the Params
// file, 1023 for the tail file) are refused, never cut to another file.
TEST(BundleLayout, ResourcePathsBeyondTheirBuffersAreRefused) {
  struct Case {
    const char* what;
    // Number of nested folders, each adding 101 characters with its slash. 21 of them give 2121,
    // beyond 2047; 10 give 1010, and "/../Resources/Tail" alone adds 18 more, beyond 1023.
    size_t depth;
    TailPlace tail;
    // May be just the start of a line, as the tail message goes on with the path; hence the
    // substring search below.
    std::string line;
  };
  const Case cases[] = {
      {"Params file", 21, TailPlace::kExecutable,
       "[Extractor] *********************** Failed to extract wrapper params - couldn't open params file"},
      {"tail file", 10, TailPlace::kTailFile,
       "[Extractor] ************************* Failed to extract wrapper tail - couldn't open file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BundleRun bundle;
    bundle.builder.package.tail.guVersion.clear();
    bundle.builder.tail = c.tail;
    std::string parent = bundle.box().work("deep");
    for (size_t i = 0; i < c.depth; ++i) parent += "/" + std::string(100, 'd');
    makeDirs(parent);
    bundle.build(parent);
    ProcessResult r = bundle.run();
    std::string out = withoutLogPrefixes(r.out);
    EXPECT_EQ(r.exitCode, 1) << out;
    // The exit code alone would not do: a package without a GU also ends with 1 when both blocks
    // are read.
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

}  // namespace
