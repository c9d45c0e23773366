/*
 * Turns a ghost recording into line-based text and back. The writer puts out a magic line, four
 * headers in fixed order, one line per position, one per input and a closing line. The parser
 * walks the same order on a single stream and gives up with an empty result at the first line that
 * does not fit. The step count says how many position lines to expect, while the inputs run on
 * until the closing line.
 */
#include "game/run/ghost_track.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "game/economy/stored_keys.h"

namespace wobble {

namespace {
constexpr const char* kMagic = "wobble-ghost 1";
// A ghost longer than a day's play is not one this game wrote.
constexpr size_t kMaxSteps = 50u * 60u * 60u * 24u;

bool readFloat(const std::string& word, float& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtof(word.c_str(), &end);
    // The whole word must be used up, so "1.5x" fails; overflow shows in errno, and "inf" or
    // "nan", which strtof accepts, fail the finite test.
    return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out);
}
}  // namespace

std::string GhostTrack::serialize() const {
    std::string out;
    out.reserve(positions.size() * 24 + inputs.size() * 16 + 128);
    out += kMagic;
    out += "\ndate " + date + "\nseed " + std::to_string(seed) + "\nscore " + decimal(score) + "\nsteps " +
           std::to_string(positions.size()) + '\n';
    for (const glm::vec3& p : positions)
        out += "p " + decimalFloat(p.x) + ' ' + decimalFloat(p.y) + ' ' + decimalFloat(p.z) + '\n';
    for (const std::string& line : inputs) out += "i " + line + '\n';
    out += "end\n";
    return out;
}

std::optional<GhostTrack> GhostTrack::parse(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return std::nullopt;
    GhostTrack t;
    size_t steps = 0;
    auto header = [&](const char* tag, std::string& value) {
        const std::string prefix = std::string(tag) + ' ';
        if (!std::getline(in, line) || line.compare(0, prefix.size(), prefix) != 0) return false;
        value = line.substr(prefix.size());
        return !value.empty();
    };
    std::string seed, score, count;
    if (!header("date", t.date) || !header("seed", seed) || !header("score", score) || !header("steps", count))
        return std::nullopt;
    char* end = nullptr;
    // Cleared once for all three conversions: each check returns on a nonzero errno, so the next
    // one starts from zero again.
    errno = 0;
    t.seed = std::strtoull(seed.c_str(), &end, 10);
    // strtoull takes "-1" and wraps it to the largest value, hence the separate test for a minus
    // sign.
    if (errno || end != seed.c_str() + seed.size() || seed[0] == '-') return std::nullopt;
    const long long s = std::strtoll(score.c_str(), &end, 10);
    if (errno || end != score.c_str() + score.size() || s < INT32_MIN || s > INT32_MAX) return std::nullopt;
    t.score = static_cast<int32_t>(s);
    const unsigned long long n = std::strtoull(count.c_str(), &end, 10);
    if (errno || end != count.c_str() + count.size() || count[0] == '-' || n > kMaxSteps) return std::nullopt;
    steps = static_cast<size_t>(n);
    // The count was capped above, so a damaged header cannot ask for an enormous allocation here.
    t.positions.reserve(steps);
    for (size_t i = 0; i < steps; ++i) {
        if (!std::getline(in, line) || line.size() < 2 || line[0] != 'p' || line[1] != ' ') return std::nullopt;
        std::istringstream words(line.substr(2));
        std::string x, y, z, extra;
        glm::vec3 p;
        // Exactly three numbers: a fourth word on the line also rejects the file.
        if (!(words >> x >> y >> z) || (words >> extra) || !readFloat(x, p.x) || !readFloat(y, p.y) ||
            !readFloat(z, p.z))
            return std::nullopt;
        t.positions.push_back(p);
    }
    while (std::getline(in, line)) {
        if (line == "end") return t;
        if (line.size() < 3 || line[0] != 'i' || line[1] != ' ') return std::nullopt;
        t.inputs.push_back(line.substr(2));
    }
    return std::nullopt;  // no end line: cut short
}

}  // namespace wobble
