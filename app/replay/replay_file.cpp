/*
 * Writes the input of a run as a text recording and reads such a recording back to feed the same
 * events again. The writer gathers the header and one line per event in memory, then closes the
 * text with the run's length, its summary and a checksum. The reader tests the checksum first,
 * then each line, then whether the lines agree with one another, and keeps the events sorted by
 * frame for feed(). ReplayWriter::add() and ReplayFile::parse() share the line format, so a change
 * to a tag or its arguments has to be made in both.
 */
#include "app/replay/replay_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>
#include <string_view>

#include "app/replay/input_script.h"
#include "engine/core/calendar.h"
#include "engine/core/engine.h"

namespace wobble {

namespace {

// parse() compares this together with its line break, so a first line of "wobble-replay 10" does
// not pass for it.
constexpr const char* kMagic = "wobble-replay 1";

std::string number(float v) {
    // Nine significant digits bring every float back bit for bit.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// The words of a line split at runs of spaces; a tab or other control
// character is part of a word, so it makes the word fail its check.
std::vector<std::string_view> words(std::string_view line) {
    // The views point into the caller's text and are valid only as long as that text is unchanged.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const size_t from = i;
        while (i < line.size() && line[i] != ' ') ++i;
        out.push_back(line.substr(from, i - from));
    }
    return out;
}

// Pieces of a message end to end (GCC 12 warns, wrongly, about
// "literal" + std::string chains here).
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

// The whole word is one decimal integer within T's range.
template <class T>
bool whole(std::string_view word, T& out) {
    if (word.empty() || word[0] == '+') return false;
    // Comparing `end` refuses a word with something left over, such as "12a". A value outside T's
    // range comes back as an error code and is not wrapped.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

// The whole word is one finite float.
bool finite(std::string_view word, float& out) {
    // strtof in the second branch would accept a leading plus and from_chars would not, so it is
    // refused here for both.
    if (word.empty() || word[0] == '+') return false;
#ifdef __cpp_lib_to_chars
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    // from_chars also reads "inf" and "nan", which is why the result is tested as well.
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
#else
    // libc++ 13 (the browser build's) reads integers only. strtof reads the
    // same decimal forms in the "C" locale the program keeps, once the forms
    // from_chars refuses (leading space, hexadecimal) are turned away.
    for (char c : word)
        if (std::isspace(static_cast<unsigned char>(c)) || c == 'x' || c == 'X') return false;
    // strtof needs a terminating zero, and a view into the middle of a line has none.
    const std::string text(word);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    out = std::strtof(text.c_str(), &end);
    return errno != ERANGE && end == text.c_str() + text.size() && std::isfinite(out);
#endif
}

// Padded to 16 lower-case digits, because parse() compares the checksum as text and not as a
// number.
std::string hex(uint64_t v) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

}  // namespace

// This is 64-bit FNV-1a, which relies on unsigned multiplication wrapping modulo 2^64. Reading the
// bytes as unsigned char gives the same hash whether plain char is signed or not.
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
    // Exactly one of the two scene lines is written, the file winning when both are set, because
    // parse() refuses a recording that has both.
    if (!h.sceneFile.empty()) out << "scene-file " << h.sceneFile << '\n';
    else out << "scene " << h.scene << '\n';
    out << "frame-time " << number(h.frameTime) << '\n';
    if (!h.date.empty()) out << "date " << h.date << '\n';
    // dump() without an indent stays on one line and escapes line breaks inside strings, which the
    // line-by-line reader depends on.
    out << "prefs " << h.prefs.dump() << '\n';
    text_ = out.str();
}

// Lines are appended in call order, and events of the same frame are fed back in that order.
// Finger 100 going down at (270, 640) on frame 12 becomes "f 12 td 100 270 640".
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

// text_ is left as it is, so the closing lines are built anew on each call. The checksum covers
// everything before its own line, including the line break after the summary, which is the same
// stretch parse() hashes.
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
        // Binary mode keeps line breaks as the single '\n' that was hashed; a platform that
        // translated them would make the checksum fail on reading.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << finish(frames, summary);
        if (!out) {
            error = tmp.string() + ": cannot be written";
            return false;
        }
    }
    // The error_code form reports a failed rename instead of throwing. The ".part" file then stays
    // behind.
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The bytes are read untranslated, since the checksum is taken over them as they stand in the
// file.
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

// Fills `out` while reading, so a refused replay can leave it partly filled and it should be used
// only after true. The checks that compare lines with each other come after the loop, because they
// need all of them.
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
    // 9 is the length of "checksum " with its space. Line ends after the digits are dropped, so a
    // missing final line break does no harm.
    std::string stated = text.substr(cut + 9);
    while (!stated.empty() && (stated.back() == '\n' || stated.back() == '\r')) stated.pop_back();
    if (stated != hex(fnv1a64(text.substr(0, cut)))) return fail("damaged replay (checksum does not match)");

    // The checksum only finds accidents: an edited file with a fresh checksum
    // is read as strictly as a hand-written one. Every line is whole, every
    // value in its range, and a refusal names the file and the line.
    std::istringstream lines(text.substr(0, cut));
    std::string line;
    int lineNo = 0;
    int endLine = 0, summaryLine = 0, lastEventLine = 0;
    int64_t lastEventFrame = -1;
    std::set<std::string> seen;
    using K = InputEvent::Kind;
    while (std::getline(lines, line)) {
        ++lineNo;
        // The first line is the format line, which was compared above.
        if (lineNo == 1) continue;
        auto bad = [&](const std::string& what) {
            error = name + ":" + std::to_string(lineNo) + ": " + what;
            return false;
        };
        // These views point into `line` and die with the next getline, so whatever is kept from
        // them is copied.
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) return bad("empty line");
        const std::string tag(w[0]);
        // What follows the tag and one space, for the lines that hold text.
        const std::string rest = line.size() > tag.size() + 1 ? line.substr(tag.size() + 1) : "";
        if (tag != "f") {
            // The tag has to start the line and be followed by a space; an indented line fails the
            // comparison.
            if (line.compare(0, tag.size() + 1, tag + " ") != 0 || rest.empty()) return bad("'" + tag + "' needs a value");
            // Only "f" lines may repeat. The set also serves the checks after the loop for lines
            // that must be there.
            if (!seen.insert(tag).second) return bad("a second '" + tag + "' line");
        }
        if (tag == "version") {
            // The versions must be equal as text. The writer puts this line second, so a recording
            // from another version is refused for that reason before its other lines are judged.
            if (rest != version)
                return bad("recorded by version " + rest + "; this is version " + version + ", which cannot replay it");
        } else if (tag == "seed") {
            if (w.size() != 2 || !whole(w[1], out.header_.seed)) return bad("seed must be one whole number 0 to 2^64-1");
        } else if (tag == "scene" || tag == "scene-file") {
            // The current tag is already in `seen`, so this fires on whichever of the two comes
            // second, in either order.
            if (seen.contains("scene") && seen.contains("scene-file")) return bad("both 'scene' and 'scene-file'");
            (tag == "scene" ? out.header_.scene : out.header_.sceneFile) = rest;
            out.sceneLine_ = lineNo;
        } else if (tag == "frame-time") {
            float ft = 0;
            if (w.size() != 2 || !finite(w[1], ft) || !(ft > 0.0f) || ft > 1.0f)
                return bad("frame-time must be one number of seconds above 0 and at most 1");
            out.header_.frameTime = ft;
        } else if (tag == "date") {
            if (w.size() != 2 || !LocalDate::parse(w[1])) return bad("date must be one day as YYYY-MM-DD");
            out.header_.date = w[1];
        } else if (tag == "prefs" || tag == "summary") {
            // With exceptions turned off, bad JSON comes back as a discarded value, which lets the
            // refusal name the line.
            auto j = nlohmann::json::parse(rest, nullptr, false);
            if (j.is_discarded() || !j.is_object()) return bad(tag + " must be one JSON object");
            if (tag == "prefs") {
                // Only what a store can hold: whole numbers within int32,
                // numbers, text (and null, which a NaN float is written as).
                for (const auto& [key, value] : j.items()) {
                    const bool ok =
                        value.is_null() || value.is_string() || value.is_number_float() ||
                        (value.is_number_integer() && value >= std::numeric_limits<int32_t>::min() &&
                         value <= std::numeric_limits<int32_t>::max());
                    if (!ok) return bad("prefs value of \"" + key + "\" is not one a store holds: " + value.dump());
                }
                out.header_.prefs = std::move(j);
            } else {
                out.summary_ = std::move(j);
                summaryLine = lineNo;
            }
        } else if (tag == "end") {
            if (w.size() != 2 || !whole(w[1], out.frames_) || out.frames_ < 0)
                return bad("end must be one whole number of frames");
            // Kept, like summaryLine, for the comparison after the loop, when lineNo no longer
            // points at this line.
            endLine = lineNo;
        } else if (tag == "f") {
            int64_t frame = 0;
            // Three words is the shortest form, as in "f 12 ra", which leaves no arguments.
            if (w.size() < 3 || !whole(w[1], frame) || frame < 0) return bad("expected 'f FRAME KIND ...'");
            const std::string_view kind = w[2];
            const size_t args = w.size() - 3;
            // Must be called before point(), bit() and finger(), which index into w without
            // checking its size. The conditions below rely on || stopping at the first failure for
            // this.
            auto takes = [&](size_t n, const char* usage) {
                if (args == n) return true;
                bad(joined({"'", kind, "' takes ", usage}));
                return false;
            };
            auto point = [&](size_t at, glm::vec2& p) {
                if (finite(w[at], p.x) && finite(w[at + 1], p.y)) return true;
                bad("a point must be two finite numbers");
                return false;
            };
            auto bit = [&](size_t at, bool& flag) {
                if (w[at] == "0" || w[at] == "1") {
                    flag = w[at] == "1";
                    return true;
                }
                bad(joined({"'", kind, "' takes 0 or 1 where it has '", w[at], "'"}));
                return false;
            };
            auto finger = [&](size_t at, int& id) {
                if (whole(w[at], id)) return true;
                bad("a finger must be a whole number within int32");
                return false;
            };
            InputEvent e;
            if (kind == "mm") {
                e.kind = K::MouseMove;
                if (!takes(2, "X Y") || !point(3, e.position)) return false;
            } else if (kind == "mb") {
                e.kind = K::MouseButton;
                if (!takes(2, "BUTTON 0|1")) return false;
                if (!whole(w[3], e.index) || e.index < 0 || e.index > 2) return bad("a mouse button is 0, 1 or 2");
                if (!bit(4, e.flag)) return false;
            } else if (kind == "kd" || kind == "ku") {
                e.kind = kind == "kd" ? K::KeyDown : K::KeyUp;
                if (!takes(1, "one key name")) return false;
                // The same rule as for input scripts, but the name's case is kept here, while a
                // script's key is turned to lower case.
                if (!InputScript::validKeyName(w[3]))
                    return bad(std::string("a key name is 1 to ") + std::to_string(InputScript::kMaxKeyName) +
                               " printable characters");
                e.key = std::string(w[3]);
            } else if (kind == "td" || kind == "tm") {
                e.kind = kind == "td" ? K::TouchDown : K::TouchMove;
                if (!takes(3, "FINGER X Y") || !finger(3, e.index) || !point(4, e.position)) return false;
            } else if (kind == "tu") {
                e.kind = K::TouchUp;
                if (!takes(4, "FINGER X Y 0|1") || !finger(3, e.index) || !point(4, e.position) || !bit(6, e.flag))
                    return false;
            } else if (kind == "ra") {
                e.kind = K::ReleaseAll;
                if (!takes(0, "nothing")) return false;
            } else if (kind == "fo") {
                e.kind = K::Focus;
                if (!takes(1, "0 or 1") || !bit(3, e.flag)) return false;
            } else {
                return bad("unknown input '" + std::string(kind) + "'");
            }
            // Event lines need not be in frame order, so the highest frame is tracked with its
            // line for the check against the run's length.
            if (frame > lastEventFrame) {
                lastEventFrame = frame;
                lastEventLine = lineNo;
            }
            // Events of the same frame keep the order of their lines.
            out.events_.emplace(frame, std::move(e));
        } else {
            return bad("unknown line '" + tag + "'");
        }
    }
    // Past this point both endLine and summaryLine are set and the summary is known to be a JSON
    // object. Other header lines, such as the seed or the date, may be absent and leave their
    // fields as they were.
    if (!seen.contains("version") || !seen.contains("end") || !seen.contains("summary"))
        return fail("damaged replay (header or end missing)");
    if (out.header_.scene.empty() && out.header_.sceneFile.empty()) return fail("damaged replay (no scene)");
    // The run's length is stated twice; a replay runs exactly as long as the
    // run it recorded, never as long as an edited 'end' says.
    const auto recorded = out.summary_.find("frames");
    // The count must be stored as an integer: with "end 600", a summary saying 600 passes, while
    // 600.0 or no entry is refused.
    const bool counted = recorded != out.summary_.end() && recorded->is_number_integer();
    if (!counted || *recorded != out.frames_) {
        error = name + ":" + std::to_string(endLine) + ": end " + std::to_string(out.frames_) +
                " does not match the recorded summary's frames (" + (counted ? recorded->dump() : "none") +
                ", line " + std::to_string(summaryLine) + ")";
        return false;
    }
    // Input recorded on the frame a run ended (a focus change) is never fed;
    // input after it cannot have been recorded.
    if (lastEventFrame > out.frames_) {
        error = name + ":" + std::to_string(lastEventLine) + ": input at frame " + std::to_string(lastEventFrame) +
                " is past the run's end at frame " + std::to_string(out.frames_);
        return false;
    }
    return true;
}

// Keeps no position of its own and feeds just the events stored under this exact frame, so a frame
// that is skipped loses its input.
void ReplayFile::feed(int64_t frame, Engine& engine) const {
    auto [begin, end] = events_.equal_range(frame);
    for (auto it = begin; it != end; ++it) {
        // Focus changes go to the engine itself and the rest through its input feed, in one pass
        // so that their recorded order holds.
        if (it->second.kind == InputEvent::Kind::Focus) engine.setFocused(it->second.flag);
        else engine.inputFeed().apply(it->second);
    }
}

}  // namespace wobble
