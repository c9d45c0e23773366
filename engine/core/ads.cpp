/*
 * Turns banner positions into their data names and back, and show results into text. Both position
 * lookups scan one table, so a name that enumFromName accepts comes back unchanged from
 * adPositionName.
 */
#include "engine/core/ads.h"

namespace wobble {

namespace {
struct PositionName {
    AdPosition position;
    const char* name;
};
constexpr PositionName kPositions[] = {
    {AdPosition::Top, "top"},           {AdPosition::Bottom, "bottom"},         {AdPosition::TopLeft, "topLeft"},
    {AdPosition::TopRight, "topRight"}, {AdPosition::BottomLeft, "bottomLeft"}, {AdPosition::BottomRight, "bottomRight"},
    {AdPosition::Center, "center"},
};
}  // namespace

// The unnamed pointer carries no value; its type alone picks the overload. Matching is
// case-sensitive, so "topleft" gives nullopt.
std::optional<AdPosition> enumFromName(AdPosition*, std::string_view name) {
    for (const auto& p : kPositions)
        if (name == p.name) return p.position;
    return std::nullopt;
}

const char* adPositionName(AdPosition position) {
    for (const auto& p : kPositions)
        if (p.position == position) return p.name;
    return "top";
}

const char* showResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Failed: return "Failed";
        case ShowResult::Skipped: return "Skipped";
        case ShowResult::Finished: return "Finished";
    }
    return "Failed";
}

}  // namespace wobble
