#pragma once
// Counts what programs do to a file, through inotify.

#include <functional>
#include <string>

/// The opens of the file at path while `body` runs; -1 when it cannot be
/// watched. Reads are watched too: inotify merges identical events in a row,
/// so two opens with no read between them would count as one.
int opensDuring(const std::string& path, const std::function<void()>& body);
