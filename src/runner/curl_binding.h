#pragma once
// libcurl, loaded when the first download starts: the library and the many it
// depends on take several milliseconds to load, and most runs (every run that
// finds its install in place) never download.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

/// The library's entry points, or null when it cannot be loaded. Loaded once;
/// called from the download worker only, one download at a time.
const CurlApi* loadCurl();
