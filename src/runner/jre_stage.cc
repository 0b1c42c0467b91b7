#include "runner/jre_stage.h"

#include "runner/extractor.h"
#include "runner/folders.h"
#include "runner/httpdownloader.h"
#include "runner/jreutils.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/spawner.h"

namespace {

JreSource setUpOfflineJre(RunContext& context) {
  logStartSection("Extracting Offline JRE");
  logMessage("[Extractor] We want to query the JRE version to enable proxy detection.\n");
  downloadVersionFile(context.guAppFolder, context.updateBaseUrl, context.jreName);
  JreSource source;
  source.version = context.tail.jreVersion;
  // Unpacking fails inside the archive code when the folder is missing.
  TempFolder temp = createAppTempFolder(context.masterFolder);
  if (temp.created) chmod755(temp.path);
  source.tempFolder = temp.path;
  logMessage("[Extractor] Offline installer - no need to download JRE, will extract\n");
  // Asked for before the JRE is there: its mode change fails and is logged.
  std::string unpack200 = getUnpack200Executable(source.tempFolder);
  logMessage("[Extractor] UP200 path is %s\n", unpack200.c_str());
  logMessage("[Extractor] Extracting JRE archive...\n");
  extractEmbeddedFile(context, EmbeddedFile::kJreArchive, context.lzmaPath.c_str(), unpack200.c_str(),
                      source.tempFolder);
  logMessage("[Extractor] Extracted JRE %s\n", context.jreName.c_str());
  logMessage("[Extractor] Regenerating jsa...\n");
  regenerateSharedArchive(source.tempFolder);
  return source;
}

}  // namespace

void regenerateSharedArchive(const std::string& jreFolder) {
  std::string java = getJavaExecutable(jreFolder);
  requireTrustedJava(java);
  std::unique_ptr<Spawner> spawner = createSpawner();
  setSpawnerExe(*spawner, java);
  addSpawnerArg(*spawner, "-Xshare:dump");
  runSpawnerAndWait(*spawner);
  deleteSpawner(spawner);
}

void runJreStage(RunContext& context) {
  bool offline = !context.tail.jreVersion.empty();
  const char* sectionName = offline ? "Extracting Offline JRE" : "Setting up online JRE";
  JreSource source = offline ? setUpOfflineJre(context) : setUpOnlineJre(context);

  std::string appFolder = makeAppFolder(context.masterFolder, context.jreName, source.version);
  logEndSection(sectionName);
  // The returned path replaces the requested one, because a platform may put the JRE elsewhere.
  // Later steps must use it.
  appFolder = placeJreFolder(source.tempFolder, appFolder);
  chmod755(appFolder);
  logMessage("[Extractor] Ensuring JRE bin is writable.\n");
  std::string bin;
  chmod755(setPath(bin, appFolder, "bin"));
  // Asked for again because the path taken during unpacking pointed into the temp folder.
  context.jreUnpack200 = getUnpack200Executable(appFolder);
  logMessage("[Extractor] UP200 path is %s\n", context.jreUnpack200.c_str());
}
