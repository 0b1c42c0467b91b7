#include "runner/folders.h"

void doRename(const std::string& from, const std::string& to) { moveFolder(from, to, nullptr); }
