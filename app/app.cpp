#include "app/app.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/ads_setup.h"
#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "app/replay/input_script.h"
#include "app/replay/replay_file.h"
#include "engine/core/display.h"
#include "engine/core/log.h"
#include "engine/core/simulated_ads.h"
#include "engine/core/web_request.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "game/economy/economy_summary.h"
#include "game/economy/stored_keys.h"
#include "game/run/run_summary.h"

#ifdef WOBBLE_HAS_WEB_CLIENT
#include "engine/services/curl_web_client.h"
#endif
#ifdef WOBBLE_HAS_WINDOW
#include "engine/platform/frontend.h"
#include "engine/platform/mixer_output.h"
#include "engine/platform/sdl_browser.h"
#endif

namespace wobble {

namespace {

constexpr float kFixedFrame = 1.0f / 60.0f;
constexpr const char* kStartScene = "Main Menu";

nlohmann::json prefsAsJson(const Prefs& prefs) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : prefs.all()) {
        std::visit([&](const auto& v) { out[key] = v; }, value);
    }
    return out;
}

#ifdef WOBBLE_HAS_WINDOW
bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
#endif

// One JSON line per game event and log line, for checking a run from outside.
class EventPrinter {
public:
    explicit EventPrinter(Engine& engine) : engine_(engine) {
        eventId_ = engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            nlohmann::json line = fields.is_object() ? fields : nlohmann::json::object();
            line["event"] = type;
            line["t"] = engine_.time().unscaledTime();
            std::cout << line.dump() << '\n';
        });
        logId_ = engine.log().addListener([this](const LogLine& l) {
            nlohmann::json line = {{"event", "log"},
                                   {"level", l.level == LogLevel::Info ? "info" : "warning"},
                                   {"text", l.text},
                                   {"t", engine_.time().unscaledTime()}};
            std::cout << line.dump() << '\n';
        });
    }
    ~EventPrinter() {
        engine_.events().removeListener(eventId_);
        engine_.log().removeListener(logId_);
    }

private:
    Engine& engine_;
    int eventId_ = 0;
    int logId_ = 0;
};

}  // namespace

int runProgram(const Options& options) {
    Options o = options;
    // A replay brings its own seed, scene and starting store, and never
    // touches the player's store.
    ReplayFile replay;
    const bool replaying = !o.replay.empty();
    if (replaying) {
        std::string error;
        if (!ReplayFile::load(o.replay, WOBBLE_VERSION, replay, error)) {
            std::cerr << "wobble: " << error << '\n';
            return 2;
        }
        o.seed = replay.header().seed;
        o.scene = replay.header().scene;
        o.sceneFile = replay.header().sceneFile;
        o.autoplay = false;
        o.inputScript.clear();
    }

    std::unique_ptr<Prefs> store;
    PrefsStore* fileStore = nullptr;  // the store when it is a file
    if (replaying) {
        auto memory = std::make_unique<MemoryPrefs>();
        for (const auto& [key, value] : replay.header().prefs.items()) {
            if (value.is_number_integer()) memory->setInt(key, value.get<int32_t>());
            else if (value.is_number()) memory->setFloat(key, value.get<float>());
            else if (value.is_string()) memory->setString(key, value.get<std::string>());
        }
        store = std::move(memory);
    } else {
        const std::filesystem::path storeDir = o.dataDir.empty() ? PrefsStore::defaultDirectory() : o.dataDir;
        auto opened = PrefsStore::open(storeDir / PrefsStore::kFileName);
        fileStore = opened.get();
        store = std::move(opened);
    }

    if (o.dumpPrefs) {
        std::cout << prefsAsJson(*store).dump() << std::endl;
        return 0;
    }
    // Before the run (and its recording) sees the store.
    for (const auto& warning : clampNegativeBalances(*store)) Log::global().warning(warning);

    InputScript script;
    if (!o.inputScript.empty()) {
        std::string error;
        if (!InputScript::load(o.inputScript, glm::vec2(o.windowWidth, o.windowHeight), script, error)) {
            std::cerr << "wobble: " << error << '\n';
            return 2;
        }
    }

    // Declared before the engine so they outlive it: its listeners and
    // services point at them until it is gone.
    std::unique_ptr<ReplayWriter> recorder;
    int64_t frames = 0;
    RecordingBrowser noBrowser;  // headless runs only note what they were asked to open
    std::unique_ptr<SimulatedAds> ads;  // the ad manager unregisters from them as the scene goes
    // The window stands in for the phone's display; its size is the native one.
    FixedDisplay display(glm::ivec2(o.windowWidth, o.windowHeight));
#ifdef WOBBLE_HAS_WEB_CLIENT
    CurlWebClient webClient;
#endif

    GameRuntime runtime;
    Engine& engine = runtime.engine;
    engine.setPrefs(*store);
    if (o.seed) engine.random().setSeed(*o.seed);

    if (!o.record.empty()) {
        ReplayHeader header;
        header.seed = engine.random().seed();
        header.scene = o.sceneFile.empty() ? (o.scene.empty() ? kStartScene : o.scene) : "";
        header.sceneFile = o.sceneFile.string();
        header.frameTime = kFixedFrame;
        header.prefs = prefsAsJson(*store);
        recorder = std::make_unique<ReplayWriter>(header, WOBBLE_VERSION);
        engine.inputFeed().setObserver([&recorder, &frames](const InputEvent& e) { recorder->add(frames, e); });
        engine.addFocusListener([&recorder, &frames](bool focused) {
            recorder->add(frames, {InputEvent::Kind::Focus, 0, focused, {}, {}});
        });
    }

    const auto dataDir = o.assetsDir.empty() ? findDataDir() : o.assetsDir;
    auto errors = loadGameData(runtime, dataDir);
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << "wobble: " << e << '\n';
        return 2;
    }
    {
        std::string error;
        ads = startSimulatedAds(engine, o.adsConfig.empty() ? dataDir / "ads.json" : o.adsConfig, error);
        if (!ads) {
            std::cerr << "wobble: " << error << '\n';
            return 2;
        }
    }
    const std::string replayLine = o.replay.string() + ":" + std::to_string(replay.sceneLine()) + ": ";
    if (replaying && !o.scene.empty() && !engine.sceneManager().hasScene(o.scene)) {
        std::cerr << "wobble: " << replayLine << "unknown scene '" << o.scene << "'\n";
        return 2;
    }

    engine.services().provide<Browser>(&noBrowser);
    engine.services().provide<Display>(&display);
#ifdef WOBBLE_HAS_WEB_CLIENT
    // A replay must not depend on what a server answers today.
    if (!replaying) engine.services().provide<WebClient>(&webClient);
#endif
#ifdef WOBBLE_HAS_WINDOW
    SdlBrowser sdlBrowser;
    if (!o.headless) engine.services().provide<Browser>(&sdlBrowser);
#endif

    std::unique_ptr<EventPrinter> events;
    if (o.events) events = std::make_unique<EventPrinter>(engine);

    std::vector<std::string> loadErrors;
    engine.log().setEchoToStderr(false);  // the loader's lines are printed below
    bool loaded = false;
    if (!o.sceneFile.empty()) {
        loaded = engine.sceneManager().loadSceneFile(o.sceneFile, &loadErrors);
    } else {
        loaded = engine.sceneManager().loadSceneNow(o.scene.empty() ? kStartScene : o.scene, &loadErrors);
    }
    engine.log().setEchoToStderr(true);
    if (!loaded) {
        if (replaying) std::cerr << "wobble: " << replayLine << "the recorded scene cannot be loaded\n";
        for (const auto& e : loadErrors) std::cerr << "wobble: " << e << '\n';
        return 2;
    }

    bool windowed = !o.headless;
#ifdef WOBBLE_HAS_WINDOW
    std::unique_ptr<Frontend> frontend;
    std::unique_ptr<MixerOutput> mixer;
    int focusListener = 0;
    if (windowed && !haveDisplay()) {
        std::cerr << "wobble: no display found; running headless\n";
        windowed = false;
    }
    if (windowed) {
        FrontendOptions fo;
        fo.width = o.windowWidth;
        fo.height = o.windowHeight;
        fo.gles = o.gles;
        fo.fullscreen = o.fullscreen;
        std::string error;
        frontend = Frontend::create(engine, fo, error);
        if (!frontend) {
            std::cerr << "wobble: cannot open a window: " << error << '\n';
            return 2;
        }
        std::string audioError;
        mixer = MixerOutput::open(audioError);
        if (mixer) {
            engine.services().provide<AudioOutput>(mixer.get());
            focusListener = engine.addFocusListener([m = mixer.get()](bool focused) { m->pauseAll(!focused); });
        } else {
            std::cerr << "wobble: no audio: " << audioError << '\n';
        }
    }
#else
    if (windowed) std::cerr << "wobble: built without a window; running headless\n";
    windowed = false;
#endif

    std::unique_ptr<Autoplay> autoplay;
    if (o.autoplay) autoplay = std::make_unique<Autoplay>(engine, o.autoplayLapses);

    // Pictures, recordings and headless runs step fixed frames, so the same
    // input gives the same frames; a played window follows the real clock.
    const bool fixedFrames = !windowed || !o.screenshot.empty() || recorder || replaying;
    auto last = std::chrono::steady_clock::now();
    const float fixedFrame = replaying ? replay.header().frameTime : kFixedFrame;
    // The usual 1/60 s is counted exactly, so 300 frames read as 5 s.
    const double framePeriod = fixedFrame == kFixedFrame ? 1.0 / 60.0 : static_cast<double>(fixedFrame);
    auto gameSeconds = [&] {
        return fixedFrames ? static_cast<double>(frames) * framePeriod : engine.time().unscaledTime();
    };
    auto reached = [&](const std::optional<double>& at) { return at && gameSeconds() + 1e-9 >= *at; };
    int exitCode = 0;

    for (;;) {
#ifdef WOBBLE_HAS_WINDOW
        if (frontend && !frontend->pumpEvents()) break;
#endif
        if (replaying) {
            if (frames >= replay.frames()) break;
            replay.feed(frames, engine);
        }
        script.feed(frames, engine.inputFeed());
        if (autoplay) autoplay->beforeFrame();
        float dt = fixedFrame;
        if (!fixedFrames) {
            const auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        engine.frame(dt);
        ++frames;
#ifdef WOBBLE_HAS_WINDOW
        if (frontend) frontend->render();
        if (frontend && reached(o.screenshotAt)) {
            std::string error;
            if (!frontend->screenshot(o.screenshot, error)) {
                std::cerr << "wobble: screenshot failed: " << error << '\n';
                exitCode = 2;
            }
            break;
        }
#endif
        // No clean-up at all: this is how durability is checked from outside.
        if (reached(o.crashAt)) std::raise(SIGKILL);
        if (!replaying && reached(o.seconds)) break;
        if (engine.quitRequested()) break;
    }

    nlohmann::json summary = {{"seconds", gameSeconds()}, {"frames", frames},
                              {"scene", engine.sceneManager().activeSceneName()}};
    // What is stored comes from the file itself: a write that did not land
    // must not show as saved.
    nlohmann::json economy = economySummary(engine);
    if (const auto held = fileStore ? fileStore->readBack() : std::nullopt) {
        nlohmann::json saved = economySummary(engine, *held);
        if (saved != economy) {
            Log::global().warning("the preferences file " + fileStore->file().string() + " holds " +
                                  saved.dump() + " where this run has " + economy.dump());
        }
        economy = std::move(saved);
    }
    for (const nlohmann::json& part : {runSummary(engine), economy})
        for (auto& [key, value] : part.items()) summary[key] = value;
    std::cout << summary.dump() << std::endl;

    engine.inputFeed().setObserver(nullptr);
    if (recorder) {
        std::string error;
        if (!recorder->save(o.record, frames, summary, error)) {
            std::cerr << "wobble: recording not saved: " << error << '\n';
            exitCode = 2;
        }
    }
    if (replaying && summary != replay.summary()) {
        std::cerr << "wobble: the replay diverged from the recorded run; recorded " << replay.summary().dump()
                  << '\n';
        exitCode = 3;
    }

    engine.services().remove<Browser>();
    engine.services().remove<Display>();
    engine.services().remove<WebClient>();
#ifdef WOBBLE_HAS_WINDOW
    if (focusListener) engine.removeFocusListener(focusListener);
    engine.services().remove<AudioOutput>();
#endif
    return exitCode;
}

}  // namespace wobble
