#pragma once
// The JRE stage of an extraction: puts a JRE of the run's JRE name into its
// app folder and sets context.jreUnpack200 (or ends the run).

#include "runner/runner.h"

/// Offline (JRE in the tail) or online, then the move onto the app folder.
void runJreStage(RunContext& context);

/// The online branch (system JRE search, else download): fills the JRE temp
/// folder and returns it with the JRE version, or ends the run.
struct JreSource {
  std::string tempFolder;
  std::string version;
};
JreSource setUpOnlineJre(RunContext& context);

/// Runs <jre>/bin/java -Xshare:dump and waits (result ignored).
void regenerateSharedArchive(const std::string& jreFolder);
