#pragma once
// The JRE stage of an extraction: puts a JRE of the run's JRE name into its
// app folder and sets context.jreUnpack200 (or ends the run).

#include <optional>
#include <string>

#include "runner/run_context.h"

/// Offline (JRE in the tail) or online, then the move onto the app folder.
void runJreStage(RunContext& context);

/// The online branch (system JRE search, else download): fills the JRE temp
/// folder and returns it with the JRE version, or ends the run.
struct JreSource {
  std::string tempFolder;
  std::string version;
};
JreSource setUpOnlineJre(RunContext& context);

// Each platform has its own form of these two.

/// Moves the JRE temp folder onto its place for the app folder path (logged)
/// and returns the folder the JRE now lives in: the app folder itself on
/// Linux.
std::string placeJreFolder(const std::string& tempFolder, const std::string& appFolder);

/// A Java home the system search tries when the one of "which java" does not
/// qualify; none on Linux.
struct SystemJre {
  std::string home;
  std::string java;
  std::string unpack200;
};
std::optional<SystemJre> fallbackSystemJre();

/// Runs <jre>/bin/java -Xshare:dump and waits (result ignored).
void regenerateSharedArchive(const std::string& jreFolder);
