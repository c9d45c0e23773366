#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame_timings.h"
#include "app/options.h"
#include "app/replay/input_script.h"
#include "app/replay/replay_file.h"
#include "app/run_costs.h"
#include "engine/core/settings.h"

namespace wobble {

class Autoplay;
class Engine;
class Calendar;
class SaveFiles;
class FixedDisplay;
class SimulatedAds;
class WebClient;
class EventPrinter;
class Frontend;
class MixerOutput;
class Prefs;
class PrefsStore;
struct PrefsRecovery;
class ReplayWriter;
struct GameRuntime;

// What the platform's side of the program needs beyond the options.
struct ProgramHooks {
    // Called after every change the preferences store committed to its
    // file, on the thread that wrote it (the store's writer, where it has
    // one).
    std::function<void()> afterStoreCommit;
    // The sound device may only open once the player has touched the page
    // (a browser's rule); until then the run is silent.
    bool audioAfterFirstGesture = false;
    // Steps fixed 1/60 s frames in a window too, so a seeded run is the same
    // run as a headless one, frame for frame.
    bool fixedFramesInWindow = false;
    // Durability tests: wraps the store the game is given (to journal its
    // writes) and sees the engine before its first scene loads (to listen
    // to its events). The wrapper must pass every call through.
    std::function<std::unique_ptr<Prefs>(std::unique_ptr<Prefs>)> wrapStore;
    std::function<void(Engine&)> beforeFirstScene;
};

// One run of the program, split so that either a loop of its own (desktop)
// or the browser's frame callback can drive it: start(), then step() once a
// frame until it returns false, then finish().
class Program {
public:
    explicit Program(Options options, ProgramHooks hooks = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Loads everything and opens the window; an exit code when the program
    // is already done (bad input, --dump-prefs), nothing when it should run.
    std::optional<int> start();
    // One frame; false once the run is over.
    bool step();
    // Prints the summary and saves a recording; returns the exit code.
    int finish();

private:
    // The steps of start(), in order; each returns the exit code the program
    // ends with, or nothing to go on.
    std::optional<int> readReplay();
    std::optional<int> openStore();
    std::optional<int> readInputScript();
    std::optional<int> startEngine();  // and the recorder, which listens to it
    std::optional<int> loadData();
    std::optional<int> provideServices();
    std::optional<int> loadStartScene();
    std::optional<int> openWindow();
    // "FILE:LINE: " of the replay's scene line.
    std::string replayLine() const;

    bool windowed() const;
    double gameSeconds() const;
    bool reached(const std::optional<double>& at) const;
    void openAudio();

    Options o_;
    ProgramHooks hooks_;
    ReplayFile replay_;
    bool replaying_ = false;
    RunCosts costs_;  // outlives the store that reports to it
    std::unique_ptr<Prefs> store_;
    PrefsStore* fileStore_ = nullptr;  // the store when it is a file
    InputScript script_;
    // Declared before the runtime so they outlive its engine: its listeners
    // and services point at them until it is gone.
    std::unique_ptr<ReplayWriter> recorder_;
    int64_t frames_ = 0;
    RecordingBrowser noBrowser_;  // headless runs only note what they were asked to open
    std::unique_ptr<Browser> systemBrowser_;
    std::unique_ptr<SimulatedAds> ads_;  // the ad manager unregisters from them as the scene goes
    // The window stands in for the phone's display; its size is the native one.
    std::unique_ptr<FixedDisplay> display_;
    std::unique_ptr<WebClient> webClient_;  // empty where the build has no web client
    std::unique_ptr<PrefsRecovery> recovery_;  // a store file moved aside at this launch
    std::unique_ptr<Calendar> calendar_;
    std::unique_ptr<SaveFiles> saveFiles_;  // beside the store; none for a replay
    std::unique_ptr<GameRuntime> runtime_;
    std::unique_ptr<EventPrinter> events_;
    std::unique_ptr<Frontend> frontend_;
    std::unique_ptr<MixerOutput> mixer_;
    int focusListener_ = 0;
    std::unique_ptr<Autoplay> autoplay_;
    bool fixedFrames_ = true;
    float fixedFrame_ = 1.0f / 60.0f;
    double framePeriod_ = 1.0 / 60.0;
    double lastClock_ = 0.0;
    int exitCode_ = 0;
    SlowestFrames slowestFrames_{0};
};

// Runs the program to its end in a loop of its own; returns the exit code.
int runProgramLoop(Program& program);

}  // namespace wobble
