// A libcurl.so.4 whose easy handles cannot be made, put first on a run's
// LD_LIBRARY_PATH: the downloader loads it and binds every entry point.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

extern "C" {

__attribute__((visibility("default"))) CURL* curl_easy_init() { return nullptr; }
__attribute__((visibility("default"))) CURLcode curl_easy_setopt(CURL*, CURLoption, ...) { return CURLE_OK; }
__attribute__((visibility("default"))) CURLcode curl_easy_perform(CURL*) { return CURLE_FAILED_INIT; }
__attribute__((visibility("default"))) void curl_easy_cleanup(CURL*) {}
__attribute__((visibility("default"))) const char* curl_easy_strerror(CURLcode) { return "stand-in"; }
}
