#pragma once
// The JRE plug-in bundle: an installed JRE lives at <app folder>.plugin, and
// its Java home moves out into the alias JRE folder <app folder>, which the
// bundle links back to.

#include <string>

/// Turns the JRE just moved to bundlePath (ending in ".plugin") into the
/// plug-in bundle and its alias folder: Contents/Home's entries move to the
/// alias, Contents/Home and Contents/MacOS/JavaAppletPlugin become links into
/// it, lib/jspawnhelper gets its execute bits. Each step is logged; one that
/// fails changes nothing and the next runs.
void initOSXJRE(const std::string& bundlePath);

/// The bundle path without its ".plugin" suffix (the path itself without one).
std::string aliasJrePath(const std::string& bundlePath);
