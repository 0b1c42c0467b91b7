/*
 * Lays out an application bundle on disk from a package description and a few placement choices.
 * build() makes the folders and Info.plist, writes the executable with or without its tail and
 * Params, then adds the resource files that the settings ask for. bundleResources() finds the
 * resource folder again from the path build() returns.
 */
#include "tests/support/bundle_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

std::string bundleInfo(const std::string& name) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleName</key><string>" + name + "</string>\n"
         "<key>CFBundleExecutable</key><string>" + name + "</string>\n"
         "</dict></plist>\n";
}

}  // namespace

BundleBuilder::BundleBuilder() {
  package.runner = macrunnerProgram();
  package.jre = JreContent::kTestRuntimeBundle;
  package.jreName = "Mac64JRE";
}

std::string bundleResources(const std::string& executable) {
  // Two cuts at the last slash: "X.app/Contents/MacOS/X" becomes "X.app/Contents/MacOS", then
  // "X.app/Contents", to which "/Resources" is added.
  std::string macos = executable.substr(0, executable.rfind('/'));
  return macos.substr(0, macos.rfind('/')) + "/Resources";
}

std::string BundleBuilder::build(const std::string& workDir, const std::string& parent) const {
  std::string contents = parent + "/" + executableName + ".app/Contents";
  std::string resources = contents + "/Resources";
  makeDirs(contents + "/MacOS");
  makeDirs(resources + "/params.lproj");
  writeFile(contents + "/Info.plist", bundleInfo(executableName), 0644);

  PackageLayout layout = package.layout(workDir);
  std::string executable = contents + "/MacOS/" + executableName;
  bool tailInExecutable = tail != TailPlace::kTailFile;
  if (paramsInExecutable) {
    // The replaced Params go into a copy, so the Params files written below still get the
    // package's own.
    PackageLayout appended = layout;
    appended.params = executableParams;
    writeExecutable(appended, executable, tailInExecutable, true);
  } else {
    writeExecutable(layout, executable, tailInExecutable, false);
  }
  // kExecutableAndTailFile passes both this test and the one for tailInExecutable, so the tail is
  // then written twice.
  if (tail != TailPlace::kExecutable) writeTailFile(layout, resources + "/Tail", tailFileWithMarker);
  if (params == ParamsPlace::kAppParams || params == ParamsPlace::kBoth) {
    writeParamsFile(layout, resources + "/AppParams.excludefromsigning", paramsPrefix);
  }
  if (params == ParamsPlace::kLocversion || params == ParamsPlace::kBoth) {
    writeParamsFile(layout, resources + "/params.lproj/locversion.plist", paramsPrefix);
  }
  if (withElevMac) {
    std::string elevMac = resources + "/elev_mac";
    writeFile(elevMac, readFile(QV_ELEVATION_STANDIN), 0755);
    // The owner is set before the mode because chown can clear the setuid bit.
    if (chown(elevMac.c_str(), 0, 0) != 0 || chmod(elevMac.c_str(), 04755) != 0) ADD_FAILURE() << "setuid " << elevMac;
  }
  return executable;
}
