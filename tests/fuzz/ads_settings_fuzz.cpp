// The ad services' settings file: anything in it is refused with a message
// or read into settings within the documented ranges; nothing crashes.

#include <cmath>

#include "engine/core/ads_settings.h"
#include "tests/fuzz/fuzz_support.h"

using namespace wobble;

namespace {
void checkFormat(const AdFormatSettings& f, const std::string& where) {
    // NaN compares false with both bounds, so the range tests alone would let it through; isfinite
    // is what stops it. Exactly 0 and exactly kMaxSeconds pass.
    for (double s : {f.loadSeconds, f.showSeconds})
        if (!std::isfinite(s) || s < 0.0 || s > AdsSettings::kMaxSeconds) fuzz::broken(where + ": a time outside sense was accepted");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietLog();
    // Each input overwrites the same scratch file, truncated first, so a short input never keeps
    // the tail of a longer one.
    const auto file = fuzz::writeScratch("ads.json", data, size);
    AdsSettings settings;
    std::string error;
    if (!AdsSettings::load(file, settings, error)) {
        if (error.empty()) fuzz::broken("a refused file without a reason");
        return 0;
    }
    // The return value and the message must agree both ways: a refusal carries a reason, an
    // acceptance leaves error empty.
    if (!error.empty()) fuzz::broken("accepted, yet with an error: " + error);
    checkFormat(settings.serviceA.banner, "A banner");
    checkFormat(settings.serviceA.interstitial, "A interstitial");
    checkFormat(settings.serviceA.rewarded, "A rewarded");
    checkFormat(settings.serviceB.banner, "B banner");
    for (const auto& [name, f] : settings.serviceB.placements) checkFormat(f, "B " + name);
    // This time belongs to no ad format, so checkFormat never sees it and the same bounds are
    // repeated here.
    if (!std::isfinite(settings.serviceB.initSeconds) || settings.serviceB.initSeconds < 0.0 ||
        settings.serviceB.initSeconds > AdsSettings::kMaxSeconds)
        fuzz::broken("B initSeconds outside sense was accepted");
    return 0;
}
