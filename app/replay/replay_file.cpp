#include "app/replay/replay_file.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"

namespace wobble {

namespace {

constexpr const char* kMagic = "wobble-replay 1";

std::string number(float v) {
    // Nine significant digits bring every float back bit for bit.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

}  // namespace

uint64_t fnv1a64(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

ReplayWriter::ReplayWriter(const ReplayHeader& h, const std::string& version) {
    std::ostringstream out;
    out << kMagic << '\n' << "version " << version << '\n' << "seed " << h.seed << '\n';
    if (!h.sceneFile.empty()) out << "scene-file " << h.sceneFile << '\n';
    else out << "scene " << h.scene << '\n';
    out << "frame-time " << number(h.frameTime) << '\n' << "prefs " << h.prefs.dump() << '\n';
    text_ = out.str();
}

void ReplayWriter::add(int64_t frame, const InputEvent& e) {
    using K = InputEvent::Kind;
    std::string line = "f " + std::to_string(frame) + ' ';
    const std::string xy = number(e.position.x) + ' ' + number(e.position.y);
    switch (e.kind) {
        case K::MouseMove: line += "mm " + xy; break;
        case K::MouseButton: line += "mb " + std::to_string(e.index) + (e.flag ? " 1" : " 0"); break;
        case K::KeyDown: line += "kd " + e.key; break;
        case K::KeyUp: line += "ku " + e.key; break;
        case K::TouchDown: line += "td " + std::to_string(e.index) + ' ' + xy; break;
        case K::TouchMove: line += "tm " + std::to_string(e.index) + ' ' + xy; break;
        case K::TouchUp: line += "tu " + std::to_string(e.index) + ' ' + xy + (e.flag ? " 1" : " 0"); break;
        case K::ReleaseAll: line += "ra"; break;
        case K::Focus: line += std::string("fo ") + (e.flag ? "1" : "0"); break;
    }
    text_ += line + '\n';
}

std::string ReplayWriter::finish(int64_t frames, const nlohmann::json& summary) const {
    std::string text = text_ + "end " + std::to_string(frames) + '\n' + "summary " + summary.dump() + '\n';
    return text + "checksum " + hex(fnv1a64(text)) + '\n';
}

bool ReplayWriter::save(const std::filesystem::path& file, int64_t frames, const nlohmann::json& summary,
                        std::string& error) const {
    // Written beside and renamed, so a crash never leaves half a recording
    // under the real name.
    const auto tmp = std::filesystem::path(file.string() + ".part");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << finish(frames, summary);
        if (!out) {
            error = tmp.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool ReplayFile::load(const std::filesystem::path& file, const std::string& version, ReplayFile& out,
                      std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), version, out, error);
}

bool ReplayFile::parse(const std::string& text, const std::string& name, const std::string& version,
                       ReplayFile& out, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = name + ": " + what;
        return false;
    };
    if (text.rfind(std::string(kMagic) + "\n", 0) != 0) return fail("not a Wobble Lanes replay");
    // The checksum line closes the file; anything else means it was cut or changed.
    const size_t cut = text.rfind("checksum ");
    if (cut == std::string::npos || (cut > 0 && text[cut - 1] != '\n'))
        return fail("damaged replay (no checksum line; the file is truncated)");
    std::string stated = text.substr(cut + 9);
    while (!stated.empty() && (stated.back() == '\n' || stated.back() == '\r')) stated.pop_back();
    if (stated != hex(fnv1a64(text.substr(0, cut)))) return fail("damaged replay (checksum does not match)");

    std::istringstream lines(text.substr(0, cut));
    std::string line;
    int lineNo = 0;
    bool sawEnd = false, sawVersion = false, sawSummary = false;
    using K = InputEvent::Kind;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (lineNo == 1) continue;
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        auto bad = [&] { return fail("line " + std::to_string(lineNo) + ": cannot be read"); };
        auto rest = [&] {
            std::string r;
            std::getline(w, r);
            if (!r.empty() && r[0] == ' ') r.erase(0, 1);
            return r;
        };
        if (tag == "version") {
            const std::string v = rest();
            if (v != version)
                return fail("recorded by version " + v + "; this is version " + version + ", which cannot replay it");
            sawVersion = true;
        } else if (tag == "seed") {
            if (!(w >> out.header_.seed)) return bad();
        } else if (tag == "scene") {
            out.header_.scene = rest();
        } else if (tag == "scene-file") {
            out.header_.sceneFile = rest();
        } else if (tag == "frame-time") {
            if (!(w >> out.header_.frameTime) || !(out.header_.frameTime > 0.0f)) return bad();
        } else if (tag == "prefs" || tag == "summary") {
            auto j = nlohmann::json::parse(rest(), nullptr, false);
            if (j.is_discarded() || !j.is_object()) return bad();
            (tag == "prefs" ? out.header_.prefs : out.summary_) = std::move(j);
            sawSummary |= tag == "summary";
        } else if (tag == "end") {
            if (!(w >> out.frames_) || out.frames_ < 0) return bad();
            sawEnd = true;
        } else if (tag == "f") {
            int64_t frame = 0;
            std::string kind;
            if (!(w >> frame >> kind) || frame < 0) return bad();
            InputEvent e;
            int flag = 0;
            if (kind == "mm") {
                e.kind = K::MouseMove;
                if (!(w >> e.position.x >> e.position.y)) return bad();
            } else if (kind == "mb") {
                e.kind = K::MouseButton;
                if (!(w >> e.index >> flag)) return bad();
                e.flag = flag != 0;
            } else if (kind == "kd" || kind == "ku") {
                e.kind = kind == "kd" ? K::KeyDown : K::KeyUp;
                if (!(w >> e.key)) return bad();
            } else if (kind == "td" || kind == "tm") {
                e.kind = kind == "td" ? K::TouchDown : K::TouchMove;
                if (!(w >> e.index >> e.position.x >> e.position.y)) return bad();
            } else if (kind == "tu") {
                e.kind = K::TouchUp;
                if (!(w >> e.index >> e.position.x >> e.position.y >> flag)) return bad();
                e.flag = flag != 0;
            } else if (kind == "ra") {
                e.kind = K::ReleaseAll;
            } else if (kind == "fo") {
                e.kind = K::Focus;
                if (!(w >> flag)) return bad();
                e.flag = flag != 0;
            } else {
                return bad();
            }
            out.events_.emplace(frame, std::move(e));
        } else if (!tag.empty()) {
            return bad();
        }
    }
    if (!sawVersion || !sawEnd || !sawSummary) return fail("damaged replay (header or end missing)");
    if (out.header_.scene.empty() && out.header_.sceneFile.empty()) return fail("damaged replay (no scene)");
    return true;
}

void ReplayFile::feed(int64_t frame, Engine& engine) const {
    auto [begin, end] = events_.equal_range(frame);
    for (auto it = begin; it != end; ++it) {
        if (it->second.kind == InputEvent::Kind::Focus) engine.setFocused(it->second.flag);
        else engine.inputFeed().apply(it->second);
    }
}

}  // namespace wobble
