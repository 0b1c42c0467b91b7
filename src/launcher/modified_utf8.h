#pragma once
// Java's modified UTF-8, the encoding NewStringUTF and FindClass read.

#include <string>
#include <string_view>

/// Re-encodes UTF-8 text (a command-line argument) as modified UTF-8:
/// characters beyond U+FFFF become a surrogate pair of 3-byte sequences and
/// U+0000 becomes c0 80. Malformed input becomes U+FFFD exactly where Java's
/// own UTF-8 decoder puts it, so the Java string matches the one `java` makes
/// from the same argument under a UTF-8 locale.
std::string toModifiedUtf8(std::string_view utf8);
