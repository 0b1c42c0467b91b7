#pragma once
// Property-list files of bundles, read as on a Mac.

#import <Foundation/Foundation.h>

#include <string>

/// The dictionary in the property-list file at the UTF-8 path (GNUstep would
/// name the file in its C-string encoding); nil when there is none.
NSDictionary* readPropertyListFile(const std::string& path);
