#pragma once
// What a run as root may start. Whoever can change a program, or any folder
// on the way to it, could put their own code in its place and have root run
// it, so root runs only programs that nobody but root could have changed.

#include <string>

/// Why no user but root could be sure to have been the last to change the
/// program at path, or an empty text when the path is sound: from "/" down,
/// links followed as the kernel follows them (at most 40; a relative target
/// from the link's own folder), every folder, link and the program itself
/// must be owned by root, and no folder nor the program may be writable by
/// group or others. A sticky folder (such as /tmp) may be: only an entry's
/// owner can replace the entry, and its entry must be owned by root like
/// every other. A path that leads to nothing is sound only where nobody but
/// root could create what is missing: not in a sticky folder that others may
/// write. Nothing in a process file system (/proc) is sound: its links name
/// files by texts that need not lead to them. A program that starts with
/// "#!" is sound only with a sound interpreter. A relative path is taken from
/// the working folder.
std::string whyUntrustedForRoot(const std::string& path);

/// As whyUntrustedForRoot for a program of a Java home (<home>/bin/<name>,
/// as the home's java or a copy of it): the JVM loads its libraries from
/// that home, so every entry of the home's bin and lib trees (links
/// followed) must be sound too. The home is the one of the program's real
/// place, found as the JVM finds it.
std::string whyUntrustedJavaForRoot(const std::string& java);

/// True when this process is not root, or the program is sound for root.
/// Otherwise logs why it will not be run and returns false; the caller ends
/// the run.
bool mayRunAsRoot(const std::string& program);

/// mayRunAsRoot for a program of a Java home (whyUntrustedJavaForRoot).
bool mayRunJavaAsRoot(const std::string& java);

/// Whether the path lies in a process file system (each platform's form).
bool isProcessFileSystem(const std::string& path);
