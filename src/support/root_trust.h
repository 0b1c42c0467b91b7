#pragma once
// What a run as root may start. Whoever can change a program, or any folder
// on the way to it, could put their own code in its place and have root run
// it, so root runs only programs that nobody but root could have changed.

#include <string>

/// Why no user but root could be sure to have been the last to change the
/// program at path, or an empty text when the path is sound: from "/" down,
/// links followed as the kernel follows them (at most 40), every folder, link
/// and the program itself must be owned by root, and no folder nor the
/// program may be writable by group or others. A sticky folder (such as
/// /tmp) may be: only an entry's owner can replace the entry, and its entry
/// must be owned by root like every other. A path that leads to nothing is
/// sound as well: only root could create what is missing. A relative path is
/// taken from the working folder.
std::string whyUntrustedForRoot(const std::string& path);

/// True when this process is not root, or the program is sound for root.
/// Otherwise logs why it will not be run and returns false; the caller ends
/// the run.
bool mayRunAsRoot(const std::string& program);
