#include "engine/services/curl_library.h"

#include <map>
#include <memory>
#include <mutex>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#define WOBBLE_CURL_OPENED_AT_RUN_TIME 1
#include <dlfcn.h>
#endif

namespace wobble {

namespace {

struct Opened {
    std::unique_ptr<CurlFunctions> table;  // null when it could not be opened
    std::string error;
};

#ifdef WOBBLE_CURL_OPENED_AT_RUN_TIME

template <typename Fn>
bool find(void* handle, const std::string& library, const char* name, Fn& slot, std::string& error) {
    void* address = dlsym(handle, name);
    if (!address) {
        error = library + " has no " + name;
        return false;
    }
    // POSIX: an object pointer from dlsym may be cast to a function pointer.
    slot = reinterpret_cast<Fn>(address);
    return true;
}

Opened open(const std::string& library) {
    Opened out;
    // Kept open for the life of the process: the TLS libraries it brought
    // in keep exit handlers and thread state of their own.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        out.error = "cannot load " + library + ": " + (why ? why : "not found");
        return out;
    }
    auto table = std::make_unique<CurlFunctions>();
    bool found = true;
#define WOBBLE_CURL_FIND(name) found = found && find(handle, library, #name, table->name, out.error);
    WOBBLE_CURL_FUNCTIONS(WOBBLE_CURL_FIND)
#undef WOBBLE_CURL_FIND
    if (found) out.table = std::move(table);
    return out;
}

#else

Opened open(const std::string&) {
    Opened out;
    out.table = std::make_unique<CurlFunctions>();
#define WOBBLE_CURL_LINKED(name) out.table->name = &::name;
    WOBBLE_CURL_FUNCTIONS(WOBBLE_CURL_LINKED)
#undef WOBBLE_CURL_LINKED
    return out;
}

#endif

}  // namespace

const CurlFunctions* loadCurl(const std::string& library, std::string& error) {
    static std::mutex lock;
    static std::map<std::string, Opened> opened;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = opened.find(library);
    if (it == opened.end()) it = opened.emplace(library, open(library)).first;
    if (!it->second.table) error = it->second.error;
    return it->second.table.get();
}

}  // namespace wobble
