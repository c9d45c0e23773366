// The clock service's answer, "date/time...": any text is taken or refused
// without a crash, and what it puts in the log is one printable line.

#include "app/bootstrap.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "game/economy/rewards.h"
#include "tests/fuzz/fuzz_support.h"

using namespace wobble;

namespace {
GameRuntime* runtime = nullptr;
TimeManager* timeManager = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietLog();
    runtime = new GameRuntime();  // lives for the whole process
    timeManager = runtime->engine.scene().createObject("Time").addComponent<TimeManager>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Log::global().setCapture(true);
    Log::global().clearCaptured();
    const bool taken = timeManager->takeAnswer(text);
    if (taken != (text.find('/') != std::string::npos)) fuzz::broken("an answer with a '/' is taken, any other refused");
    for (const auto& line : Log::global().captured())
        for (unsigned char c : line.text)
            if (c < 0x20 || c == 0x7f) fuzz::broken("a control character reached the log");
    Log::global().setCapture(false);
    Log::global().clearCaptured();
    return 0;
}
