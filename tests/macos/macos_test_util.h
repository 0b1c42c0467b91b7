#pragma once
// Helpers shared by the macOS tests.

#include <string>
#include <vector>

#include "tests/fixtures/gnustep_session.h"
#include "tests/fixtures/process.h"

/// The messages of the NSLog lines in a program's standard error (GNUstep
/// writes "<date> <time> <program>[<pid>:<thread>] <message>").
std::vector<std::string> nslogMessages(const std::string& err);

/// The same for the lines of the process that logged first (its children
/// log with other process ids).
std::vector<std::string> firstProcessNslogMessages(const std::string& err);

/// The environment entry that makes GNUstep's C-string encoding Latin-1
/// (Cocoa's is not UTF-8 either); GNUstep then writes NSLog lines in it.
constexpr const char* kLatin1Strings = "GNUSTEP_STRING_ENCODING=NSISOLatin1StringEncoding";

/// nslogMessages of a program run with kLatin1Strings, as UTF-8.
std::vector<std::string> latin1NslogMessages(const std::string& err);

/// How often text occurs in the list.
int countOf(const std::vector<std::string>& list, const std::string& text);

/// The current environment with the session's entries in place.
std::vector<std::string> sessionEnvironment(const GnustepSession& session);

/// sessionEnvironment with kLatin1Strings.
std::vector<std::string> latin1SessionEnvironment(const GnustepSession& session);

/// Runs a program of the session and captures what it prints.
ProcessResult runInSession(const GnustepSession& session, const std::vector<std::string>& argv);
