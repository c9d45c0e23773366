#pragma once

// The libcurl entry points the web client calls, reached through a table
// instead of by name. On the Linux desktop libcurl is opened the first time
// a request is made, not when the program starts: it brings some thirty
// libraries with it (TLS, Kerberos, LDAP, SSH...), and mapping and binding
// them before main() was a fifth of a headless start. Elsewhere libcurl is
// linked into the program and the table points straight at it.

// The checking macros curl.h puts over curl_easy_setopt and
// curl_easy_getinfo would rewrite calls through the table.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <string>

// Every function is listed once here; the table and its loading follow from
// the list.
#define WOBBLE_CURL_FUNCTIONS(X)                                                                        \
    X(curl_global_init) X(curl_global_cleanup) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt) \
    X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_multi_init) X(curl_multi_cleanup)                 \
    X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_info_read)

namespace wobble {

#define WOBBLE_CURL_SLOT(name) decltype(&::name) name = nullptr;
struct CurlFunctions {
    WOBBLE_CURL_FUNCTIONS(WOBBLE_CURL_SLOT)
};
#undef WOBBLE_CURL_SLOT

// Opens `library` (once per name; later calls only answer) and returns its
// table, or null with `error` set when the library or one of its functions
// cannot be found. Safe to call from any thread; it blocks while the
// library is mapped, so the web client calls it from a worker.
const CurlFunctions* loadCurl(const std::string& library, std::string& error);

}  // namespace wobble
