#include "app/program.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/ads_setup.h"
#include "app/autoplay/autoplay.h"
#include "app/bootstrap.h"
#include "engine/core/calendar.h"
#include "engine/core/display.h"
#include "engine/core/log.h"
#include "engine/core/simulated_ads.h"
#include "engine/core/web_request.h"
#include "engine/scene/scene_manager.h"
#include "engine/storage/prefs_store.h"
#include "engine/storage/save_files.h"
#include "game/economy/economy_summary.h"
#include "game/economy/stored_keys.h"
#include "game/run/run_summary.h"

#ifdef WOBBLE_HAS_WINDOW
#include "engine/platform/frontend.h"
#include "engine/platform/mixer_output.h"
#include "engine/platform/sdl_browser.h"
#endif
#ifdef WOBBLE_HAS_WEB_CLIENT
#include "engine/services/curl_web_client.h"
#endif

namespace wobble {

namespace {

constexpr float kFixedFrame = 1.0f / 60.0f;
constexpr const char* kStartScene = "Main Menu";

nlohmann::json prefsAsJson(const Prefs& prefs) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& entry : prefs.all()) {
        // A lambda may not capture a structured binding before clang 16.
        const std::string& key = entry.first;
        std::visit([&](const auto& v) { out[key] = v; }, entry.second);
    }
    return out;
}

#ifdef WOBBLE_HAS_WINDOW
bool haveDisplay() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#else
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
#endif
}
#endif

double clockSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// One JSON line per game event and log line, for checking a run from
// outside. A line tells that its frame happened, so it goes out only once
// the store writes up to that frame are in the file: the lines are held per
// frame, and a killed run has printed nothing the file does not hold.
class EventPrinter {
public:
    explicit EventPrinter(Engine& engine) : engine_(engine) {
        eventId_ = engine.events().addListener([this](const std::string& type, const nlohmann::json& fields) {
            nlohmann::json line = fields.is_object() ? fields : nlohmann::json::object();
            line["event"] = type;
            line["t"] = engine_.time().unscaledTime();
            add(line);
        });
        logId_ = engine.log().addListener([this](const LogLine& l) {
            nlohmann::json line = {{"event", "log"},
                                   {"level", l.level == LogLevel::Debug  ? "debug"
                                              : l.level == LogLevel::Info ? "info"
                                                                          : "warning"},
                                   {"text", l.text},
                                   {"t", engine_.time().unscaledTime()}};
            add(line);
        });
    }
    ~EventPrinter() {
        engine_.events().removeListener(eventId_);
        engine_.log().removeListener(logId_);
    }
    EventPrinter(const EventPrinter&) = delete;
    EventPrinter& operator=(const EventPrinter&) = delete;

    // Writes the lines held at the last endFrame() once the store has every
    // commit handed over before then, and holds the lines since, until
    // `commits` commits have landed.
    void endFrame(Prefs& store, uint64_t commits) {
        writeHeld(store);
        held_.swap(current_);
        heldCommits_ = commits;
    }
    // Whether the frame under way has lines to print, which wait for its
    // commit.
    bool holdsLines() const { return !current_.empty(); }
    // Writes every line, once everything handed over to the store has landed.
    void writeAll(Prefs& store) {
        writeHeld(store);
        store.awaitAllCommits();
        write(current_);
    }

private:
    void add(const nlohmann::json& line) {
        current_ += line.dump();
        current_ += '\n';
    }
    void writeHeld(Prefs& store) {
        if (held_.empty()) return;
        store.awaitCommitted(heldCommits_);
        write(held_);
    }
    static void write(std::string& lines) {
        if (lines.empty()) return;
        std::cout.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        std::cout.flush();
        lines.clear();
    }

    Engine& engine_;
    int eventId_ = 0;
    int logId_ = 0;
    std::string current_;  // since the last endFrame()
    std::string held_;     // up to the last endFrame()
    uint64_t heldCommits_ = 0;
};

Program::Program(Options options, ProgramHooks hooks) : o_(std::move(options)), hooks_(std::move(hooks)) {}

Program::~Program() {
    if (runtime_) {
        Engine& engine = runtime_->engine;
        engine.inputFeed().setObserver(nullptr);
        engine.services().remove<Browser>();
        engine.services().remove<Display>();
        engine.services().remove<WebClient>();
        engine.services().remove<Calendar>();
        engine.services().remove<SaveFiles>();
        if (focusListener_) engine.removeFocusListener(focusListener_);
        engine.services().remove<AudioOutput>();
    }
    if (events_ && store_) events_->writeAll(*store_);
    // Members then go in reverse order: the sound device and the window
    // before the engine, the engine before the store it writes to.
}

bool Program::windowed() const {
#ifdef WOBBLE_HAS_WINDOW
    return frontend_ != nullptr;
#else
    return false;
#endif
}

std::optional<int> Program::start() {
    // Debug lines (the frame-rate meter's, per frame) are for developers.
    if (const char* value = std::getenv("WOBBLE_DEBUG_LOG"); value && *value && std::string_view(value) != "0")
        Log::setDebugShownByDefault(true);
    // Each step either leaves the program ready for the next or names the
    // exit code it ends with; the order is the one the run depends on (the
    // store before the engine that writes to it, listeners before the scene
    // load whose events they print).
    for (auto stepFn : {&Program::readReplay, &Program::openStore, &Program::readInputScript, &Program::startEngine,
                        &Program::loadData, &Program::provideServices, &Program::loadStartScene,
                        &Program::openWindow}) {
        if (auto done = (this->*stepFn)()) return done;
    }
    if (o_.autoplay) autoplay_ = std::make_unique<Autoplay>(runtime_->engine, o_.autoplayLapses);

    // Pictures, recordings, replays, scripted and headless runs step fixed
    // frames, so the same input lands at the same game time and gives the
    // same frames in a window as without one; a played window follows the
    // real clock.
    fixedFrames_ = !windowed() || !o_.screenshot.empty() || recorder_ || replaying_ || !o_.inputScript.empty() ||
                   hooks_.fixedFramesInWindow;
    fixedFrame_ = replaying_ ? replay_.header().frameTime : kFixedFrame;
    // The usual 1/60 s is counted exactly, so 300 frames read as 5 s.
    framePeriod_ = fixedFrame_ == kFixedFrame ? 1.0 / 60.0 : static_cast<double>(fixedFrame_);
    lastClock_ = clockSeconds();
    slowestFrames_ = SlowestFrames(o_.slowestFrames);
    return std::nullopt;
}

std::optional<int> Program::readReplay() {
    // A replay brings its own seed, scene and starting store, and never
    // touches the player's store.
    replaying_ = !o_.replay.empty();
    if (!replaying_) return std::nullopt;
    std::string error;
    if (!ReplayFile::load(o_.replay, WOBBLE_VERSION, replay_, error)) {
        std::cerr << "wobble: " << error << '\n';
        return 2;
    }
    o_.seed = replay_.header().seed;
    o_.scene = replay_.header().scene;
    o_.sceneFile = replay_.header().sceneFile;
    o_.autoplay = false;
    o_.inputScript.clear();
    return std::nullopt;
}

std::optional<int> Program::openStore() {
    if (replaying_) {
        auto memory = std::make_unique<MemoryPrefs>();
        for (const auto& [key, value] : replay_.header().prefs.items()) {
            if (value.is_number_integer()) memory->setInt(key, value.get<int32_t>());
            else if (value.is_number()) memory->setFloat(key, value.get<float>());
            else if (value.is_string()) memory->setString(key, value.get<std::string>());
        }
        store_ = std::move(memory);
    } else {
        const std::filesystem::path storeDir = o_.dataDir.empty() ? PrefsStore::defaultDirectory() : o_.dataDir;
        PrefsStoreOptions storeOptions;
        storeOptions.afterCommit = hooks_.afterStoreCommit;
        storeOptions.beforeCommit = hooks_.beforeStoreCommit;
        // A frame is shown when it is drawn, or when it printed lines; the
        // writer need not be woken for the commits of the others.
        storeOptions.frameShown = [this] { return windowed() || (events_ && events_->holdsLines()); };
        if (!o_.frameCosts.empty()) storeOptions.callCosts = &costs_.storeCalls();
        auto opened = PrefsStore::open(storeDir / PrefsStore::kFileName, storeOptions);
        // Best-run recordings live beside the store.
        saveFiles_ = std::make_unique<FolderSaveFiles>(storeDir);
        fileStore_ = opened.get();
        store_ = std::move(opened);
        if (hooks_.wrapStore) store_ = hooks_.wrapStore(std::move(store_));
    }

    if (o_.dumpPrefs) {
        std::cout << prefsAsJson(*store_).dump() << std::endl;
        return 0;
    }
    // Before the run (and its recording) sees the store.
    for (const auto& warning : clampNegativeBalances(*store_)) Log::global().warning(warning);
    return std::nullopt;
}

std::optional<int> Program::readInputScript() {
    if (o_.inputScript.empty()) return std::nullopt;
    std::string error;
    if (!InputScript::load(o_.inputScript, glm::vec2(o_.windowWidth, o_.windowHeight), script_, error)) {
        std::cerr << "wobble: " << error << '\n';
        return 2;
    }
    return std::nullopt;
}

std::optional<int> Program::startEngine() {
    // The day the game sees is fixed for a recording (so its replay sees the
    // same daily road whatever day it is replayed on) and for --date.
    std::string day = replaying_ ? replay_.header().date : o_.date;
    if (day.empty() && !o_.record.empty()) day = SystemCalendar().today().text();
    if (const auto fixed = LocalDate::parse(day)) calendar_ = std::make_unique<FixedCalendar>(*fixed);
    else calendar_ = std::make_unique<SystemCalendar>();

    runtime_ = std::make_unique<GameRuntime>();
    Engine& engine = runtime_->engine;
    engine.setPrefs(*store_);
    engine.services().provide<Calendar>(calendar_.get());
    if (saveFiles_) engine.services().provide<SaveFiles>(saveFiles_.get());
    if (o_.seed) engine.random().setSeed(*o_.seed);
    if (!o_.frameCosts.empty()) {
        engine.frameCosts().setRecording(true);
        costs_.storeCalls().setRecording(true);
    }
    if (o_.record.empty()) return std::nullopt;

    ReplayHeader header;
    header.seed = engine.random().seed();
    header.scene = o_.sceneFile.empty() ? (o_.scene.empty() ? kStartScene : o_.scene) : "";
    header.sceneFile = o_.sceneFile.string();
    header.frameTime = kFixedFrame;
    header.date = calendar_->today().text();
    header.prefs = prefsAsJson(*store_);
    recorder_ = std::make_unique<ReplayWriter>(header, WOBBLE_VERSION);
    engine.inputFeed().setObserver([this](const InputEvent& e) { recorder_->add(frames_, e); });
    engine.addFocusListener([this](bool focused) {
        recorder_->add(frames_, {InputEvent::Kind::Focus, 0, focused, {}, {}});
    });
    return std::nullopt;
}

std::optional<int> Program::loadData() {
    Engine& engine = runtime_->engine;
    const auto dataDir = o_.assetsDir.empty() ? findDataDir() : o_.assetsDir;
    // The first scene is the largest file start-up reads: it is parsed on a
    // worker while the rest of the data loads.
    if (!o_.sceneFile.empty()) engine.sceneManager().prefetchSceneFile(o_.sceneFile);
    else engine.sceneManager().prefetchScene(dataDir / "scenes", o_.scene.empty() ? kStartScene : o_.scene);
    auto errors = loadGameData(*runtime_, dataDir);
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << "wobble: " << e << '\n';
        return 2;
    }
    std::string error;
    ads_ = startSimulatedAds(engine, o_.adsConfig.empty() ? dataDir / "ads.json" : o_.adsConfig, error);
    if (!ads_) {
        std::cerr << "wobble: " << error << '\n';
        return 2;
    }
    if (replaying_ && !o_.scene.empty() && !engine.sceneManager().hasScene(o_.scene)) {
        std::cerr << "wobble: " << replayLine() << "unknown scene '" << o_.scene << "'\n";
        return 2;
    }
    return std::nullopt;
}

std::string Program::replayLine() const {
    return o_.replay.string() + ":" + std::to_string(replay_.sceneLine()) + ": ";
}

std::optional<int> Program::provideServices() {
    Engine& engine = runtime_->engine;
    engine.services().provide<Browser>(&noBrowser_);
    display_ = std::make_unique<FixedDisplay>(glm::ivec2(o_.windowWidth, o_.windowHeight));
    engine.services().provide<Display>(display_.get());
    // The menu tells the player why the game started fresh. A recording
    // leaves the notice out: its replay starts from the recorded store,
    // where there is nothing to tell, and must see the same screens.
    if (fileStore_ && fileStore_->recovery() && !recorder_) {
        recovery_ = std::make_unique<PrefsRecovery>(*fileStore_->recovery());
        engine.services().provide<PrefsRecovery>(recovery_.get());
    }
#ifdef WOBBLE_HAS_WEB_CLIENT
    // A replay must not depend on what a server answers today.
    if (!replaying_) {
        webClient_ = std::make_unique<CurlWebClient>();
        engine.services().provide<WebClient>(webClient_.get());
    }
#endif
#ifdef WOBBLE_HAS_WINDOW
    if (!o_.headless) {
        systemBrowser_ = std::make_unique<SdlBrowser>();
        engine.services().provide<Browser>(systemBrowser_.get());
    }
#endif
    if (o_.events) events_ = std::make_unique<EventPrinter>(engine);
    if (hooks_.beforeFirstScene) hooks_.beforeFirstScene(engine);
    return std::nullopt;
}

std::optional<int> Program::loadStartScene() {
    Engine& engine = runtime_->engine;
    std::vector<std::string> loadErrors;
    engine.log().setEchoToStderr(false);  // the loader's lines are printed below
    bool loaded = false;
    if (!o_.sceneFile.empty()) {
        loaded = engine.sceneManager().loadSceneFile(o_.sceneFile, &loadErrors);
    } else {
        loaded = engine.sceneManager().loadSceneNow(o_.scene.empty() ? kStartScene : o_.scene, &loadErrors);
    }
    engine.log().setEchoToStderr(true);
    if (loaded) return std::nullopt;
    if (replaying_) std::cerr << "wobble: " << replayLine() << "the recorded scene cannot be loaded\n";
    for (const auto& e : loadErrors) std::cerr << "wobble: " << e << '\n';
    return 2;
}

std::optional<int> Program::openWindow() {
#ifdef WOBBLE_HAS_WINDOW
    bool wantWindow = !o_.headless;
    if (wantWindow && !haveDisplay()) {
        std::cerr << "wobble: no display found; running headless\n";
        wantWindow = false;
    }
    if (!wantWindow) return std::nullopt;
    FrontendOptions fo;
    fo.width = o_.windowWidth;
    fo.height = o_.windowHeight;
    fo.gles = o_.gles;
    fo.fullscreen = o_.fullscreen;
    std::string error;
    frontend_ = Frontend::create(runtime_->engine, fo, error);
    if (!frontend_) {
        std::cerr << "wobble: cannot open a window: " << error << '\n';
        return 2;
    }
    if (!hooks_.audioAfterFirstGesture) openAudio();
#else
    if (!o_.headless) std::cerr << "wobble: built without a window; running headless\n";
#endif
    return std::nullopt;
}

void Program::openAudio() {
#ifdef WOBBLE_HAS_WINDOW
    if (mixer_) return;
    Engine& engine = runtime_->engine;
    std::string audioError;
    mixer_ = MixerOutput::open(audioError);
    if (mixer_) {
        engine.services().provide<AudioOutput>(mixer_.get());
        focusListener_ = engine.addFocusListener([m = mixer_.get()](bool focused) { m->pauseAll(!focused); });
        if (!engine.focused()) mixer_->pauseAll(true);
    } else {
        std::cerr << "wobble: no audio: " << audioError << '\n';
    }
#endif
}

double Program::gameSeconds() const {
    return fixedFrames_ ? static_cast<double>(frames_) * framePeriod_ : runtime_->engine.time().unscaledTime();
}

bool Program::reached(const std::optional<double>& at) const { return at && gameSeconds() + 1e-9 >= *at; }

bool Program::step() {
    Engine& engine = runtime_->engine;
#ifdef WOBBLE_HAS_WINDOW
    if (frontend_ && !frontend_->pumpEvents()) return false;
    if (frontend_ && hooks_.audioAfterFirstGesture && !mixer_ && frontend_->playerGestured()) openAudio();
#endif
    if (replaying_) {
        if (frames_ >= replay_.frames()) return false;
        replay_.feed(frames_, engine);
    }
    script_.feed(frames_, engine.inputFeed());
    if (autoplay_) autoplay_->beforeFrame();
    float dt = fixedFrame_;
    if (!fixedFrames_) {
        const double now = clockSeconds();
        dt = static_cast<float>(now - lastClock_);
        lastClock_ = now;
    }
    const double frameStart = o_.slowestFrames > 0 ? clockSeconds() : 0.0;
    engine.frame(dt);
    ++frames_;
    // The frame's commit is on its way while the next frame is computed; the
    // frame's lines wait for it and go out at the end of the next frame.
    const uint64_t frameCommits = store_->commitsHandedOver();
    if (events_) events_->endFrame(*store_, frameCommits);
    if (!o_.frameCosts.empty() && frames_ % 3600 == 0) costs_.sampleMemory();
#ifdef WOBBLE_HAS_WINDOW
    // The picture is built while the frame's commit runs; it is shown only
    // once the commit has landed.
    if (frontend_) frontend_->render([&] { store_->awaitCommitted(frameCommits); });
#endif
    if (o_.slowestFrames > 0)
        slowestFrames_.add({(clockSeconds() - frameStart) * 1000.0, frames_, gameSeconds()});
#ifdef WOBBLE_HAS_WINDOW
    if (frontend_ && reached(o_.screenshotAt)) {
        std::string error;
        if (!frontend_->screenshot(o_.screenshot, error)) {
            std::cerr << "wobble: screenshot failed: " << error << '\n';
            exitCode_ = 2;
        }
        return false;
    }
#endif
    // No clean-up at all: this is how durability is checked from outside.
    // The kill comes right after the frame was shown: its writes are in the
    // file and its lines are out.
    if (reached(o_.crashAt)) {
        if (events_) events_->writeAll(*store_);
        store_->awaitAllCommits();
        std::raise(SIGKILL);
    }
    if (!replaying_ && reached(o_.seconds)) return false;
    return !engine.quitRequested();
}

int Program::finish() {
    Engine& engine = runtime_->engine;
    nlohmann::json summary = {{"seconds", gameSeconds()}, {"frames", frames_},
                              {"scene", engine.sceneManager().activeSceneName()}};
    // What is stored comes from the file itself: a write that did not land
    // must not show as saved.
    nlohmann::json economy = economySummary(engine);
    if (const auto held = fileStore_ ? fileStore_->readBack() : std::nullopt) {
        nlohmann::json saved = economySummary(engine, *held);
        if (saved != economy) {
            Log::global().warning("the preferences file " + fileStore_->file().string() + " holds " +
                                  saved.dump() + " where this run has " + economy.dump());
        }
        economy = std::move(saved);
    }
    for (const nlohmann::json& part : {runSummary(engine), economy})
        for (auto& [key, value] : part.items()) summary[key] = value;
    // The run's last lines (the read-back's warning among them) come before
    // the summary, once every commit has landed.
    if (events_) events_->writeAll(*store_);
    std::cout << summary.dump() << std::endl;
    // On stderr: wall-clock times differ from run to run, and the summary
    // must not (a replay compares it).
    if (o_.slowestFrames > 0) std::cerr << slowestFrames_.json() << std::endl;

    if (!o_.frameCosts.empty()) {
        std::string error;
        if (!costs_.save(o_.frameCosts, engine.frameCosts(), error)) {
            std::cerr << "wobble: frame costs not saved: " << error << '\n';
            exitCode_ = 2;
        }
    }
    engine.inputFeed().setObserver(nullptr);
    if (recorder_) {
        std::string error;
        if (!recorder_->save(o_.record, frames_, summary, error)) {
            std::cerr << "wobble: recording not saved: " << error << '\n';
            exitCode_ = 2;
        }
    }
    if (replaying_ && summary != replay_.summary()) {
        std::cerr << "wobble: the replay diverged from the recorded run; recorded " << replay_.summary().dump()
                  << '\n';
        exitCode_ = 3;
    }
    return exitCode_;
}

int runProgramLoop(Program& program) {
    if (const auto done = program.start()) return *done;
    while (program.step()) {
    }
    return program.finish();
}

}  // namespace wobble
