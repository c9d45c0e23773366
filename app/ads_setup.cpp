/*
 * Reads and parses the settings file first and touches the engine only once both succeed, so a
 * refused file leaves no settings or services behind.
 */
#include "app/ads_setup.h"

#include <nlohmann/json.hpp>

#include "engine/core/ads_settings.h"
#include "engine/core/engine.h"
#include "engine/core/simulated_ads.h"
#include "engine/present/ad_overlay.h"
#include "engine/core/json_reader.h"

namespace wobble {

std::unique_ptr<SimulatedAds> startSimulatedAds(Engine& engine, const std::filesystem::path& file,
                                                std::string& error) {
    nlohmann::json doc;
    if (!readJsonFile(file, doc, error)) return nullptr;
    AdsSettings settings;
    if (!AdsSettings::parse(doc, file.string(), settings, error)) return nullptr;
    // Must come before the move below only in spirit: doc and the parsed settings are separate
    // objects.
    engine.settings().set("ads", doc);
    auto ads = std::make_unique<SimulatedAds>(engine, std::move(settings));
    ads->provideTo(engine);
    AdOverlay::create(engine.scene());
    return ads;
}

}  // namespace wobble
