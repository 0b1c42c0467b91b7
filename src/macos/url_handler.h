#pragma once
// URL-open events of the macOS runner: the main thread stores the URL of
// each get-URL Apple event; the run thread reads the latest one for the
// launch, which hands it to Java as "url_req".

/// Makes the one URL handler and registers it for get-URL events. Called on
/// the main thread before the run thread starts.
void registerOSXEventListener();

/// The URL of the latest event handled so far, or null (logged either way).
/// The text stays valid for the life of the process; the caller copies it
/// and never frees it.
const char* getRequestedURL();
