#pragma once

/// Ends the process when an extraction cannot go on (exit status 1 or 101).
/// Kept in a source file of its own so that a program embedding the extractor
/// can link its own ending instead.
[[noreturn]] void exitFromExtraction(int status);
