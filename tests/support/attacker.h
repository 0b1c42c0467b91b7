#pragma once
// A second local user trying to change what another user's run installed.

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

/// Tries, as `attacker` inside the sandbox, to change everything below
/// `root` (a path inside the namespace): a new file, folder and symbolic link
/// in every folder reached, and writing to and renaming every
/// file. Returns one line per attempt that worked (each undone at once when
/// it can be); empty when the attacker changed nothing. Later runs of the
/// sandbox go as `attacker` until runAs is called again.
std::vector<std::string> changesBy(Sandbox& sandbox, const SandboxUser& attacker, const std::string& root);
