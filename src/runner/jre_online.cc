// The online JRE branch: system search and download are not built yet, so a
// package without an embedded JRE cannot be installed.
#include "runner/jre_stage.h"
#include "support/log.h"

JreSource setUpOnlineJre(RunContext&) {
  logError("[JREDownload] Failed to detect or download a JRE (no jre version)\n");
  exitRun(1);
}
