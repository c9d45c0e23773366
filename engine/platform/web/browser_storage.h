#pragma once

// Keeps a folder of the page's in-memory file system in the browser's
// IndexedDB (emscripten's IDBFS), so what the program writes there is still
// there the next time the page is opened.

#include <functional>
#include <string>

namespace wobble {

// Mounts the folder, loads what the browser holds for it, and then calls
// `ready` from the browser's event loop: true when the folder is backed by
// IndexedDB, false (with a console warning) when it lasts for this page only.
void mountPersistentFolder(const std::string& folder, std::function<void(bool persistent)> ready);

// Copies the folder's changes to IndexedDB. A call while a copy is under way
// is folded into one more copy after it, so the last change always lands;
// the page also copies once more when it is hidden or closed.
void syncPersistentFolder();

}  // namespace wobble
