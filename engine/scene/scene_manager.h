#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json_reader.h"

namespace wobble {

class Blueprint;
class Engine;

// A scene load spread over several frames, reporting progress 0 to 1.
class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& sceneName() const { return name_; }

private:
    friend class SceneManager;
    std::string name_;
    std::filesystem::path file_;
    nlohmann::json doc_;
    nlohmann::json settings_;
    std::unique_ptr<Blueprint> blueprint_;
    int stage_ = 0;
    float progress_ = 0.0f;
    bool done_ = false;
    bool failed_ = false;
};

// Scenes by name; loading replaces every object that is not persistent.
// A scene file: {"name": "...", "settings": {...}, "templates": {...},
// "objects": [...]}.
class SceneManager {
public:
    explicit SceneManager(Engine& engine);
    ~SceneManager();

    // Registers every *.json scene under the folder by its "name".
    std::vector<std::string> addSceneDirectory(const std::filesystem::path& dir);
    void registerScene(std::string name, std::filesystem::path file);
    bool hasScene(std::string_view name) const;

    // Starts reading a scene on a worker thread, so that the load that asks
    // for it finds its document parsed: the scene called `name` in the
    // folder `dir` (found as addSceneDirectory would find it), or the file
    // itself. Only a head start: the next load takes the document if it
    // loads that very file, and any other load reads its own file as ever.
    void prefetchScene(const std::filesystem::path& dir, std::string name);
    void prefetchSceneFile(const std::filesystem::path& file);

    // Loads at once (called from inside a frame's ticks: at that frame's
    // scene-change step). On any error nothing of the new scene exists, the
    // old one is untouched, and `errors` says what was wrong.
    bool loadSceneNow(std::string_view name, std::vector<std::string>* errors = nullptr);
    bool loadSceneFile(const std::filesystem::path& file, std::vector<std::string>* errors = nullptr);
    // Loads at the end of this frame (frame step 6). False for an unknown name.
    bool loadScene(std::string_view name);
    // Loads over several frames; the new scene replaces the old one when done.
    std::shared_ptr<AsyncLoad> loadSceneAsync(std::string_view name);

    const std::string& activeSceneName() const { return active_; }
    // The "settings" object of the active scene (sky colour, fog...).
    const nlohmann::json& sceneSettings() const { return settings_; }

    int addLoadedListener(std::function<void(const std::string&)> fn);
    void removeLoadedListener(int id);

    // Frame step 6.
    void applyPending();

private:
    // A document already read (`parsed`) is taken over, not copied.
    bool compileFile(const std::filesystem::path& file, nlohmann::json* parsed, std::string& name,
                     std::unique_ptr<Blueprint>& out, nlohmann::json& settings, std::vector<std::string>& errors);
    struct Prefetched {
        std::filesystem::path file;  // empty when no file had the name
        ReadJsonFile read;
    };
    // The prefetched read of `file`, if there is one; any prefetch is used
    // up by the first load that asks.
    std::optional<ReadJsonFile> takePrefetched(const std::filesystem::path& file);
    static Prefetched readScene(std::filesystem::path file);
    void startPrefetch(std::function<Prefetched()> read);
    void activate(const std::string& name, const Blueprint& bp, nlohmann::json settings);
    void report(const std::vector<std::string>& errors, std::vector<std::string>* out);

    Engine* engine_;
    std::map<std::string, std::filesystem::path, std::less<>> scenes_;
    std::string active_;
    nlohmann::json settings_ = nlohmann::json::object();
    std::string pending_;
    std::vector<std::shared_ptr<AsyncLoad>> async_;
    std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners_;
    int nextListener_ = 0;
    std::future<Prefetched> prefetch_;  // last: its worker is waited for first
};

}  // namespace wobble
