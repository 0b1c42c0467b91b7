#pragma once
// Blocking HTTP downloads and the version files of the update server. The
// Linux downloadFile (httpdownloader_linux.cc) runs libcurl on a worker thread
// with a console bar and the splash bar; the macOS one is in src/macos
// (httpdownloader_mac.mm).

#include <string>

/// The update URL of a package without an update server: plain HTTP to a
/// numeric loopback address, so even a request sent to it stays on the
/// machine. Exactly 18 characters.
inline constexpr char kInvalidUpdateUrl[] = "http://127.0.0.25/";
inline constexpr size_t kInvalidUpdateUrlLength = sizeof(kInvalidUpdateUrl) - 1;
static_assert(kInvalidUpdateUrlLength == 18);

/// Downloads url into destination (created or emptied); true when a transfer
/// completed with an HTTP status below 400. One retry without a proxy.
bool downloadFile(const std::string& url, const std::string& destination);

/// Fetches Quolvane-<name>-version.txt from the base URL into folder, unless
/// the base URL is the invalid update URL. The result is not passed on.
void downloadVersionFile(const std::string& folder, const std::string& updateBaseUrl, const std::string& name);

/// True when url is given and begins with the invalid update URL.
bool isInvalidUpdateURL(const char* url);
