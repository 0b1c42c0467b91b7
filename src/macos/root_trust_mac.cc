// macOS has no process file system whose entries name files by text.
#include "support/root_trust.h"

bool isProcessFileSystem(const std::string&) { return false; }
