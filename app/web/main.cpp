// The program as a web page. The browser drives it: main() reads the
// page's address, has the saved preferences loaded from IndexedDB, and
// returns; the run then steps once per animation frame of the page. The
// summary line goes to the console, as the desktop program prints it.

#include <emscripten.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/program.h"
#include "app/web/page_query.h"
#include "engine/platform/web/browser_storage.h"
#include "engine/storage/prefs_store.h"

namespace {

std::unique_ptr<wobble::Program>& program() {
    static std::unique_ptr<wobble::Program> p;
    return p;
}

EM_JS(char*, pageQuery, (), {
    var q = String(location.search || "");
    var size = lengthBytesUTF8(q) + 1;
    var out = _malloc(size);
    stringToUTF8(q, out, size);
    return out;
});

// The page shows the program's end (and its exit code) over the canvas.
EM_JS(void, pageEnded, (int code), {
    if (Module.onProgramEnd) Module.onProgramEnd(code);
});

void frame() {
    if (program()->step()) return;
    emscripten_cancel_main_loop();
    const int code = program()->finish();
    std::cout << "wobble: the run ended with exit code " << code << std::endl;
    // The program stays alive: its last frame stays on the canvas, and the
    // store has nothing left to write (every change was committed and copied).
    pageEnded(code);
}

void run(const wobble::Options& options) {
    wobble::ProgramHooks hooks;
    hooks.afterStoreCommit = wobble::syncPersistentFolder;
    hooks.audioAfterFirstGesture = true;
    hooks.fixedFramesInWindow = options.seed.has_value();
    program() = std::make_unique<wobble::Program>(options, hooks);
    if (const auto done = program()->start()) {
        std::cerr << "wobble: the program stopped before its first frame (exit code " << *done << ")\n";
        pageEnded(*done);
        return;
    }
    std::cout << "wobble: the run starts" << std::endl;
    // 0 frames a second: one step per animation frame of the page.
    emscripten_set_main_loop(frame, 0, 0);
}

}  // namespace

int main() {
    char* raw = pageQuery();
    const std::string query = raw;
    std::free(raw);
    const auto mapped = wobble::argsFromPageQuery(query);
    for (const auto& key : mapped.ignored) std::cerr << "wobble: the address parameter '" << key << "' is not used\n";
    auto fail = [](const std::string& message) {
        std::cerr << "wobble: " << message << '\n';
        pageEnded(2);
        return 2;
    };
    if (!mapped.error.empty()) return fail(mapped.error);
    const auto parsed = wobble::parseOptions(mapped.args);
    if (!parsed.error.empty()) return fail("the address: " + parsed.error);

    const wobble::Options options = parsed.options;
    wobble::mountPersistentFolder(wobble::PrefsStore::defaultDirectory().string(), [options](bool persistent) {
        if (!persistent) std::cerr << "wobble: preferences will last until the page is closed\n";
        run(options);
    });
    return 0;
}
