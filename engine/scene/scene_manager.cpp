/*
 * Keeps a map from scene names to files and turns a file into live objects in two steps:
 * compileFile reads and checks the document into a blueprint, then activate clears the
 * non-persistent objects and instantiates it. Immediate and stepwise loads share these two steps.
 * Deferred requests just leave a name in pending_ or an operation in async_, and applyPending
 * works through both once per frame. A prefetch is a parsed document waiting in one future, which
 * compileFile takes when it was not handed a document.
 */
#include "engine/scene/scene_manager.h"

#include <optional>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/scene/blueprint.h"
#include "engine/core/json_reader.h"
#include "engine/scene/template_library.h"

namespace wobble {

SceneManager::SceneManager(Engine& engine) : engine_(&engine) {}
SceneManager::~SceneManager() = default;

namespace {

// Reads a scene file only as far as its top-level "name". Registering a scene
// needs nothing else, and the whole file is read and checked when the scene
// loads; building every scene's document at start-up only to throw it away
// was most of the cost of starting.
class SceneNameScan final : public nlohmann::json::json_sax_t {
public:
    // Empty if the scan ended without a string name; the callers then fall back to the file's
    // stem.
    std::optional<std::string> name;
    // Needed because sax_parse also returns false when a handler stops it on purpose, so its
    // result cannot tell a found name from broken JSON.
    bool malformed = false;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    // Returning false makes the parser stop, so nothing after the name is looked at.
    bool string(string_t& text) override {
        if (atName()) {
            name = std::move(text);
            return false;
        }
        return depth_ > 0;
    }
    bool start_object(std::size_t) override {
        if (atName()) return false;
        ++depth_;
        return true;
    }
    // An array at the root can hold no top-level name, so it ends the scan at once.
    bool start_array(std::size_t) override {
        if (depth_ == 0 || atName()) return false;
        ++depth_;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Keys deeper down leave the flag alone. In {"settings": {"name": "x"}, "name": "A"} the inner
    // key arrives at depth 2 and is ignored, and the outer one at depth 1 yields "A".
    bool key(string_t& k) override {
        if (depth_ == 1) nameNext_ = k == "name";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        malformed = true;
        return false;
    }

private:
    int depth_ = 0;  // containers open
    bool nameNext_ = false;

    bool atName() const { return depth_ == 1 && nameNext_; }
    // A bare document, or a name that is not a string, ends the scan with
    // no name, as the full reader would find none.
    bool scalar() const { return depth_ > 0 && !atName(); }
    // Depth 0 means the root has closed without a name, and the scan ends there.
    bool close() {
        --depth_;
        return depth_ > 0;
    }
};

// The file of `dir` that addSceneDirectory registers under `name`: the
// last one, in its order, whose name reads as `name`.
std::filesystem::path sceneFileFor(const std::filesystem::path& dir, const std::string& name) {
    // Stays empty when no file matches. The loop runs on after a match because registerScene
    // overwrites: if a.json is listed before b.json and both are named "Main", b.json is the one
    // registered.
    std::filesystem::path found;
    for (const auto& f : listJsonFiles(dir).files) {
        std::string text, error;
        if (!readTextFile(f, text, error)) continue;
        SceneNameScan scan;
        nlohmann::json::sax_parse(text, &scan);
        if (!scan.malformed && scan.name.value_or(f.stem().string()) == name) found = f;
    }
    return found;
}

}  // namespace

// Runs on the prefetch worker, so it is static and touches no member. A read error travels back
// inside the result, and an empty path is passed through unread.
SceneManager::Prefetched SceneManager::readScene(std::filesystem::path file) {
    Prefetched out;
    out.file = std::move(file);
    if (!out.file.empty()) readJsonFile(out.file, out.read.doc, out.read.error);
    return out;
}

// Both arguments are captured by value because the worker can outlive this call. The folder scan
// happens on the worker too.
void SceneManager::prefetchScene(const std::filesystem::path& dir, std::string name) {
    startPrefetch([dir, name = std::move(name)] { return readScene(sceneFileFor(dir, name)); });
}

void SceneManager::prefetchSceneFile(const std::filesystem::path& file) {
    startPrefetch([file] { return readScene(file); });
}

void SceneManager::startPrefetch(std::function<Prefetched()> read) {
#ifndef __EMSCRIPTEN__
    try {
        // Assigning over an earlier, untaken prefetch discards its result and waits for its
        // worker, since a future from std::async blocks when it is released.
        prefetch_ = std::async(std::launch::async, std::move(read));
    } catch (const std::system_error&) {
        // No thread to be had: the load reads the file itself.
    }
#else
    // The page has one thread: the load reads the file itself.
    (void)read;
#endif
}

// get() waits if the worker is still reading and leaves the future invalid, so even a mismatch
// uses the prefetch up. Paths are compared as written: "scenes/a.json" does not match
// "./scenes/a.json".
std::optional<ReadJsonFile> SceneManager::takePrefetched(const std::filesystem::path& file) {
    if (!prefetch_.valid()) return std::nullopt;
    Prefetched p = prefetch_.get();
    if (p.file.empty() || p.file != file) return std::nullopt;
    return std::move(p.read);
}

// A file that cannot be read or parsed adds an error and is skipped; the rest are still
// registered.
std::vector<std::string> SceneManager::addSceneDirectory(const std::filesystem::path& dir) {
    JsonFolder folder = listJsonFiles(dir);
    std::vector<std::string> errors = std::move(folder.errors);
    for (const auto& f : folder.files) {
        std::string text, error;
        if (!readTextFile(f, text, error)) {
            errors.push_back(error);
            continue;
        }
        SceneNameScan scan;
        nlohmann::json::sax_parse(text, &scan);
        if (scan.malformed) {
            // Broken before its name: the full reader says where and why.
            nlohmann::json doc;
            if (!readJsonFile(f, doc, error)) {
                errors.push_back(error);
                continue;
            }
        }
        // A file that breaks only after its name is registered without complaint, and its error
        // comes up when the scene is loaded.
        registerScene(scan.name.value_or(f.stem().string()), f);
    }
    return errors;
}

// A name already registered is pointed at the new file.
void SceneManager::registerScene(std::string name, std::filesystem::path file) {
    scenes_[std::move(name)] = std::move(file);
}

bool SceneManager::hasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// Takes the document from the first source that has it: the caller, a matching prefetch, or the
// disk. It leaves the active scene alone, so a caller can give up on false with the old objects
// still in place.
bool SceneManager::compileFile(const std::filesystem::path& file, nlohmann::json* parsed, std::string& name,
                               std::unique_ptr<Blueprint>& out, nlohmann::json& settings,
                               std::vector<std::string>& errors) {
    nlohmann::json doc;
    if (parsed) {
        doc = std::move(*parsed);
    } else if (auto read = takePrefetched(file)) {
        if (!read->error.empty()) {
            errors.push_back(std::move(read->error));
            return false;
        }
        doc = std::move(read->doc);
    } else {
        std::string error;
        if (!readJsonFile(file, doc, error)) {
            errors.push_back(error);
            return false;
        }
    }
    CompileContext ctx(*engine_, file.string());
    if (!doc.is_object()) {
        ctx.error("", "expected a scene object");
        errors = ctx.errors();
        return false;
    }
    const JsonReader r(ctx);
    r.knownKeys(doc, "", {"name", "settings", "templates", "objects"});
    // The stem is the default that a "name" in the document replaces.
    name = file.stem().string();
    r.optional(doc, "name", "", name);
    settings = nlohmann::json::object();
    if (const auto* given = r.objectAt(doc, "settings", "", false)) settings = *given;
    // Done before the objects, so the slots for these names exist when the objects are compiled.
    // They go into the engine's shared library, not into the blueprint.
    if (doc.contains("templates")) {
        for (auto& e : engine_->templates().loadDocument(doc["templates"], file.string(), "/templates"))
            ctx.addFormatted(e);
    }
    if (const auto* objects = r.arrayAt(doc, "objects", "", true, "an array of objects"))
        out = Blueprint::compile(*objects, ctx, "/objects");
    errors = ctx.errors();
    // Having a blueprint is not enough: an error recorded in the context refuses the scene as
    // well.
    return ctx.ok() && out;
}

// Logs every error whether or not the caller wants the list; a list that is given is overwritten,
// not appended to.
void SceneManager::report(const std::vector<std::string>& errors, std::vector<std::string>* out) {
    for (const auto& e : errors) engine_->log().warning(e);
    if (out) *out = errors;
}

// The name and settings are switched before instantiation, so code that runs while objects are
// created already reads the new scene's values. The event and the listeners come last, when the
// objects exist.
void SceneManager::activate(const std::string& name, const Blueprint& bp, nlohmann::json settings) {
    engine_->scene().unloadNonPersistent();
    engine_->scene().setName(name);
    active_ = name;
    settings_ = std::move(settings);
    bp.instantiate(engine_->scene());
    engine_->events().emit("sceneLoaded", {{"scene", name}});
    // A copy, so a listener can add or remove listeners during the loop. One removed this way is
    // still called in this round.
    auto listeners = listeners_;
    for (auto& [id, fn] : listeners) fn(name);
}

bool SceneManager::loadSceneFile(const std::filesystem::path& file, std::vector<std::string>* errors) {
    std::string name;
    std::unique_ptr<Blueprint> bp;
    nlohmann::json settings;
    std::vector<std::string> errs;
    if (!compileFile(file, nullptr, name, bp, settings, errs)) {
        report(errs, errors);
        return false;
    }
    activate(name, *bp, std::move(settings));
    return true;
}

bool SceneManager::loadSceneNow(std::string_view name, std::vector<std::string>* errors) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        report({"unknown scene '" + std::string(name) + "'"}, errors);
        return false;
    }
    // Asked from inside a tick (a button, a sequence): replacing every object
    // now would pull them from under the loop that is running, so the load
    // happens at this frame's scene-change step instead.
    if (engine_->inFrameTicks()) {
        // There is room for one name, so the last request in a frame wins. True means accepted
        // here; a later failure goes to the log and not to `errors`.
        pending_ = std::string(name);
        return true;
    }
    return loadSceneFile(it->second, errors);
}

bool SceneManager::loadScene(std::string_view name) {
    if (!hasScene(name)) {
        engine_->log().warning("unknown scene '" + std::string(name) + "'");
        return false;
    }
    pending_ = std::string(name);
    return true;
}

// An unknown name gives a handle that is already done and failed, not a null pointer.
std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(std::string_view name) {
    auto op = std::make_shared<AsyncLoad>();
    op->name_ = std::string(name);
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        engine_->log().warning("unknown scene '" + std::string(name) + "'");
        op->failed_ = op->done_ = true;
        return op;
    }
    op->file_ = it->second;
    async_.push_back(op);
    return op;
}

// A stepwise load takes three calls: the first reads (0.3), the second compiles (0.9), the third
// activates (1.0). Progress also moves on a failed stage, so failed() has to be asked separately.
void SceneManager::applyPending() {
    // One stage per frame, so a loading screen sees the bar move.
    for (auto& op : async_) {
        if (op->done_) continue;
        switch (op->stage_) {
            case 0: {
                std::string error;
                if (!readJsonFile(op->file_, op->doc_, error)) {
                    report({error}, nullptr);
                    op->failed_ = op->done_ = true;
                }
                op->progress_ = 0.3f;
                break;
            }
            case 1: {
                // The name from the file is dropped; the scene goes active under the name it was
                // requested by.
                std::string name;
                std::vector<std::string> errs;
                if (!compileFile(op->file_, &op->doc_, name, op->blueprint_, op->settings_, errs)) {
                    report(errs, nullptr);
                    op->failed_ = op->done_ = true;
                }
                op->doc_ = nlohmann::json();
                op->progress_ = 0.9f;
                break;
            }
            default:
                // The blueprint is set here, because a failed compile marks the operation done and
                // it is skipped from then on.
                activate(op->name_, *op->blueprint_, std::move(op->settings_));
                op->blueprint_.reset();
                op->progress_ = 1.0f;
                op->done_ = true;
                break;
        }
        ++op->stage_;
    }
    // Callers that kept their handle can still read the outcome.
    std::erase_if(async_, [](const auto& op) { return op->done_; });

    if (!pending_.empty()) {
        // Emptied before the load, so a scene requested by a listener during it survives until the
        // next call. This step has to run outside the frame's ticks, or loadSceneNow would just
        // store the name again.
        std::string name = std::move(pending_);
        pending_.clear();
        loadSceneNow(name);
    }
}

// Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
int SceneManager::addLoadedListener(std::function<void(const std::string&)> fn) {
    listeners_.emplace_back(++nextListener_, std::move(fn));
    return nextListener_;
}

void SceneManager::removeLoadedListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

}  // namespace wobble
