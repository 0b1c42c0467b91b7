// Linux keeps the log file and standard output only.
#include "support/log.h"

void mirrorLogMessage(const char*, va_list) {}
