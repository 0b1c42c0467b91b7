#pragma once
// What only the libcurl form of downloadFile has beside httpdownloader.h:
// the progress callback and its console bar.

#include <string>

#include "runner/httpdownloader.h"

/// libcurl's progress callback: console bar and splash progress.
int progress_func(void* unused, double totalToDownload, double downloaded, double totalToUpload, double uploaded);

/// The console bar for a fraction 0..1: "%3.0f%% [", 40 columns, "]\r".
std::string formatProgressBar(double fraction);
