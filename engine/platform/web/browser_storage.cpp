#include "engine/platform/web/browser_storage.h"

#include <emscripten.h>

#include <utility>

namespace {

std::function<void(bool)>& readyCallback() {
    static std::function<void(bool)> callback;
    return callback;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void wobble_persistent_ready(int persistent) {
    auto callback = std::move(readyCallback());
    readyCallback() = nullptr;
    if (callback) callback(persistent != 0);
}

namespace {

// A copy makes IndexedDB hold exactly what the folder holds, deleting what
// the folder lacks: none may start before the folder was loaded from it, or
// a tab hidden while the page loads would wipe the saved store.
// IDBFS copies a file when its modification time differs from the copy's.
// Times have millisecond steps, so a change made within the millisecond of
// the previous copy could look unchanged; each copy therefore first stamps
// the folder's files with a time later than any stamp before.
EM_JS(void, wobble_mount_idbfs, (const char* folder), {
    var dir = UTF8ToString(folder);
    var state = Module.wobbleStorage = { dir: dir, loaded: false, busy: false, again: false, warned: false,
                                         stamp: 0, copies: 0 };
    state.copy = function() {
        state.busy = true;
        state.stamp = Math.max(Date.now(), state.stamp + 1);
        FS.readdir(dir).forEach(function(name) {
            var path = dir + "/" + name;
            if (FS.isFile(FS.stat(path).mode)) FS.utime(path, state.stamp, state.stamp);
        });
        FS.syncfs(false, function(err) {
            state.busy = false;
            if (err && !state.warned) {
                state.warned = true;
                console.warn("wobble: cannot save to IndexedDB: " + err);
            }
            if (!err) state.copies++;
            if (state.again) {
                state.again = false;
                state.copy();
            }
        });
    };
    state.request = function() {
        if (!state.loaded) return;
        if (state.busy) state.again = true;
        else state.copy();
    };
    try {
        FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
    } catch (e) {
        console.warn("wobble: cannot keep " + dir + " in IndexedDB: " + e);
        _wobble_persistent_ready(0);
        return;
    }
    // A hidden page may be closed without another frame.
    document.addEventListener("visibilitychange", function() {
        if (document.visibilityState === "hidden") state.request();
    });
    window.addEventListener("pagehide", function() { state.request(); });
    // Without this the browser may evict the store when space runs short.
    if (navigator.storage && navigator.storage.persist) {
        navigator.storage.persist().then(function(granted) {
            if (!granted) console.log("wobble: the browser keeps saved data only as long as it has room (storage not made persistent)");
        });
    }
    FS.syncfs(true, function(err) {
        if (err) console.warn("wobble: cannot load saved data from IndexedDB: " + err);
        state.loaded = !err;
        _wobble_persistent_ready(err ? 0 : 1);
    });
});

EM_JS(void, wobble_sync_idbfs, (), {
    if (Module.wobbleStorage) Module.wobbleStorage.request();
});

}  // namespace

namespace wobble {

void mountPersistentFolder(const std::string& folder, std::function<void(bool persistent)> ready) {
    readyCallback() = std::move(ready);
    wobble_mount_idbfs(folder.c_str());
}

void syncPersistentFolder() { wobble_sync_idbfs(); }

}  // namespace wobble
