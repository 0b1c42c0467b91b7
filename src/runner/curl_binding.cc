/*
 * Loads libcurl at run time and fills a table of function pointers through which callers reach it.
 * loadCurl runs openCurl on its first call and keeps the result, even a null one, so a failed load
 * is not tried again.
 */
#include "runner/curl_binding.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// Function is deduced from the table's field, which gives dlsym's untyped address the right
// signature.
template <typename Function>
bool bind(void* library, const char* name, Function* out) {
  *out = reinterpret_cast<Function>(dlsym(library, name));
  return *out != nullptr;
}

const CurlApi* openCurl() {
  static CurlApi api;
  // The soname every libcurl since 7.16 carries, on 64- and 32-bit systems.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    printf("[HttpDownloader] Unable to load libcurl: %s\n", dlerror());
    return nullptr;
  }
  // Stops at the first missing symbol; a partly filled table is not handed out.
  bool bound = bind(library, "curl_easy_init", &api.easy_init) &&
               bind(library, "curl_easy_setopt", &api.easy_setopt) &&
               bind(library, "curl_easy_perform", &api.easy_perform) &&
               bind(library, "curl_easy_cleanup", &api.easy_cleanup) &&
               bind(library, "curl_easy_strerror", &api.easy_strerror);
  return bound ? &api : nullptr;
}

}  // namespace

const CurlApi* loadCurl() {
  static const CurlApi* api = openCurl();
  return api;
}
