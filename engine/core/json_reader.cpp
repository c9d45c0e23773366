/*
 * Loads JSON files and reads checked values out of them, wording failures for a person. Text is
 * read whole and parsed once; only when that fails does a second pass through Locator find the
 * place. The value, optional and required getters lean on two sets of overloads: take writes the
 * result only when the value fits, and expectation words the error from the same type and range.
 * Their errors go to the JsonErrors object that the reader holds by reference, so it must outlive
 * the reader.
 */
#include "engine/core/json_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace wobble {

namespace {

// Escapes in one pass over the original characters, so the "~" of an escape is never escaped
// again: "a/b~c" becomes "a~1b~0c".
std::string escapedKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

// Walks a document that failed to parse, keeping the JSON path of the value
// being read, to say where it failed: the library's own message names
// neither the file nor the place (e.g. a number too large for a double).
class Locator : public nlohmann::json_sax<nlohmann::json> {
public:
    // How many bytes the parser had read when it stopped, which makes it the 1-based position of
    // the last byte read.
    size_t byte = 0;
    std::string token;
    int errorId = 0;

    // "/objects/2/components/0/fields/fogStart"; "/" for the whole document.
    std::string path() const {
        std::string out;
        for (const Level& l : levels_) {
            // An object just opened has no key yet, so the path ends at the object itself: text
            // that breaks off after {"a":{ gives "/a".
            if (!l.array && !l.hasKey) break;
            out += '/';
            out += l.array ? std::to_string(l.index) : escapedKey(l.key);
        }
        return out.empty() ? "/" : out;
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        levels_.back().key = k;
        levels_.back().hasKey = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string& last, const nlohmann::json::exception& e) override {
        byte = position;
        token = last;
        errorId = e.id;
        return false;
    }

private:
    struct Level {
        bool array;
        // Counts the elements already finished, which is also the index of the element being read.
        size_t index = 0;
        bool hasKey = false;
        std::string key;
    };
    std::vector<Level> levels_;

    // A value is done: the next one in an array has the next index.
    bool value() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return true;
    }
    bool open(bool array) {
        levels_.push_back({array, 0, false, {}});
        return true;
    }
    // The closed container is itself a value of its parent, so its level must go before value()
    // runs: in [[1,2],3] closing the inner array moves the outer index from 0 to 1.
    bool close() {
        levels_.pop_back();
        return value();
    }
};

}  // namespace

bool readTextFile(const std::filesystem::path& file, std::string& out, std::string& error) {
    // Binary mode keeps the bytes as stored, so the count read can match the size found by
    // seeking, and parser offsets are file offsets.
    std::ifstream in(file, std::ios::binary);
    if (in) {
        // Straight into the string at its full size: no stream buffer copy.
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        // tellg gives -1 on failure, which must not reach resize as a huge unsigned size.
        if (size >= 0) {
            out.resize(static_cast<size_t>(size));
            in.read(out.data(), size);
            // A short read is a failure and the partial text is cleared below. An empty file
            // succeeds here and then fails as JSON.
            if (in.gcount() == size) return true;
        }
    }
    out.clear();
    error = file.string() + ": cannot be read";
    return false;
}

bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error) {
    std::string text;
    if (!readTextFile(file, text, error)) return false;
    // With exceptions off, a failed parse comes back as a discarded value, for malformed text and
    // for a number beyond a double alike.
    out = nlohmann::json::parse(text, nullptr, false);
    if (!out.is_discarded()) return true;

    // Parse again to find where and why it failed.
    Locator where;
    nlohmann::json::sax_parse(text, &where);
    // Turn the byte offset into a line and column a person can find: where
    // the parser stopped, or where a number too large begins.
    const bool tooLarge = where.errorId == 406;
    // The parser stops at the end of the number, so its length is taken off to reach its first
    // byte. In "[1e999]" byte is 6 and the token has 5 characters, so stop is 2 and the column
    // comes out as 2. The size test keeps the subtraction from wrapping below zero.
    const size_t stop = tooLarge && where.byte >= where.token.size() ? where.byte - where.token.size() + 1 : where.byte;
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < stop && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    const std::string at = " at line " + std::to_string(line) + ", column " + std::to_string(column);
    // 406: a number too large for a double (1e999, or hundreds of digits).
    if (tooLarge) {
        // Up to 40 characters are shown whole; a 400-digit number is cut to its first 20 and "...
        // (400 characters)".
        const std::string shown = where.token.size() <= 40 ? where.token
                                  : where.token.substr(0, 20) + "... (" + std::to_string(where.token.size()) +
                                        " characters)";
        error = file.string() + ": " + where.path() + ": number " + shown + " is too large" + at;
    } else {
        error = file.string() + ": /: malformed JSON" + at;
    }
    out = nlohmann::json();
    return false;
}

std::vector<ReadJsonFile> readJsonFiles(const std::vector<std::filesystem::path>& files) {
    // Sized in full before a thread starts, so the vector never reallocates and each index is
    // written by the one thread that took it.
    std::vector<ReadJsonFile> out(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++)
            readJsonFile(files[i], out[i].doc, out[i].error);
    };
#ifndef __EMSCRIPTEN__
    // The page has one thread; elsewhere a few helpers share the files with
    // this thread, each taking the next file not yet taken.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // One is taken off because this thread works too: 10 files on 8 cores give min(10, 8, 4) - 1 =
    // 3 helpers. With no files nothing is taken off, since 0 - 1 would wrap to a huge size_t.
    const size_t helpers = std::min({files.size(), cores, size_t{4}}) - (files.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (size_t h = 0; h < helpers; ++h) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers than asked for: the files are shared among those
        // there are.
    }
    work();
    // The helpers use `files`, `out` and `next` by reference, so they must end before this
    // function returns; destroying a thread still joinable would also end the program.
    for (auto& t : threads) t.join();
#else
    work();
#endif
    return out;
}

namespace {

// Figures as a person writes them: 10, 0.5, 3600.
std::string figure(double v) {
    if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
    std::ostringstream out;
    out.precision(9);
    out << v;
    return out.str();
}

// Integers count as numbers here, so 3 is accepted for a float or double. is_number comes first
// because get<double> throws on a string or an object.
bool finiteNumber(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

std::string expectedNumber(const char* kind, const JsonRange& range) {
    const std::string limits = range.describe();
    return std::string("expected ") + kind + (limits.empty() ? "" : " " + limits);
}

// The reference only picks the overload by type; its value is not read.
std::string expectation(const bool&) { return "expected a boolean"; }
std::string expectation(const std::string&) { return "expected a string"; }
std::string expectation(const float&, const JsonRange& range) { return expectedNumber("a number", range); }
std::string expectation(const double&, const JsonRange& range) { return expectedNumber("a number", range); }
std::string expectation(const int32_t&, const JsonRange& range) { return expectedNumber("an integer", range); }

}  // namespace

JsonFolder listJsonFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    JsonFolder out;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // A missing folder is tested for apart from `ec`, so it gets the words "no such folder" even
    // where the library also sets `ec`.
    if (status.type() == fs::file_type::not_found || ec || !fs::is_directory(status)) {
        out.errors.push_back(folder.string() + ": cannot list the folder: " +
                             (status.type() == fs::file_type::not_found ? "no such folder"
                              : ec                                      ? ec.message()
                                                                        : "not a folder"));
        return out;
    }
    fs::recursive_directory_iterator it(folder, ec);
    if (ec) {
        out.errors.push_back(folder.string() + ": cannot list the folder: " + ec.message());
        return out;
    }
    for (const fs::recursive_directory_iterator end; it != end;) {
        const fs::path entry = it->path();
        std::error_code entryError;
        const bool regular = it->is_regular_file(entryError);
        // A link that leads nowhere reads as an error here and as "not a
        // file" elsewhere; either way the entry is named and skipped.
        if (entryError || (it->is_symlink(entryError) && !fs::exists(entry, entryError))) {
            if (entry.extension() == ".json")
                out.errors.push_back(entry.string() + ": cannot be read: " +
                                     (entryError ? entryError.message() : "a link to nothing"));
        } else if (regular && entry.extension() == ".json") {
            out.files.push_back(entry);
        } else if (it->is_directory(entryError) && !entryError) {
            // A folder under this one that cannot be opened is named and
            // passed over, so the walk goes on with the rest.
            std::error_code opened;
            const fs::directory_iterator probe(entry, opened);
            if (opened) {
                out.errors.push_back(entry.string() + ": cannot list the folder: " + opened.message());
                // Without this, increment would try to open the folder, fail, and end the whole
                // walk.
                it.disable_recursion_pending();
            }
        }
        it.increment(ec);
        if (ec) {
            // The walk itself failed (the folder changed under it): what was
            // found stays, and the failure is named.
            out.errors.push_back(folder.string() + ": cannot list the folder: " + ec.message());
            break;
        }
    }
    std::sort(out.files.begin(), out.files.end());
    return out;
}

// The root "/" is dropped before joining, so "/" and "a" give "/a" and not "//a"; an empty path
// works the same way.
std::string jsonPath(const std::string& path, std::string_view key) {
    return (path == "/" ? std::string() : path) + "/" + escapedKey(key);
}

std::string jsonPath(const std::string& path, size_t index) {
    return (path == "/" ? std::string() : path) + "/" + std::to_string(index);
}

void JsonErrors::error(const std::string& path, const std::string& message) {
    errors_.push_back(file_ + ": " + (path.empty() ? "/" : path) + ": " + message);
}

// aboveMin is looked at first because it changes the wording of the lower end: above(0, 1) gives
// "above 0 and at most 1", between(0, 10) gives "from 0 to 10".
std::string JsonRange::describe() const {
    const bool low = std::isfinite(min), high = std::isfinite(max);
    if (aboveMin) return "above " + figure(min) + (high ? " and at most " + figure(max) : "");
    if (low && high) return "from " + figure(min) + " to " + figure(max);
    if (low) return "of " + figure(min) + " or more";
    if (high) return "of " + figure(max) + " or less";
    return "";
}

bool JsonReader::object(const nlohmann::json& v, const std::string& path) const {
    if (v.is_object()) return true;
    error(path, "expected an object");
    return false;
}

bool JsonReader::object(const nlohmann::json& v, const std::string& path,
                        std::initializer_list<std::string_view> allowed) const {
    // The && stops at a value of the wrong kind, so it gets one error and its keys are not looked
    // at.
    return object(v, path) && knownKeys(v, path, allowed);
}

bool JsonReader::knownKeys(const nlohmann::json& obj, const std::string& path,
                           std::initializer_list<std::string_view> allowed) const {
    if (!obj.is_object()) return true;
    bool ok = true;
    for (const auto& [key, value] : obj.items())
        if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end()) {
            error(jsonPath(path, key), "unknown key '" + key + "'");
            ok = false;
        }
    return ok;
}

namespace {

// The value as `out`'s type, within `range`; false (and `out` untouched)
// when it is not. The callers name the place only for a wrong value, so a
// right one costs no path.
bool take(const nlohmann::json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}

bool take(const nlohmann::json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}

bool take(const nlohmann::json& v, double& out, const JsonRange& range) {
    if (!finiteNumber(v) || !range.contains(v.get<double>())) return false;
    out = v.get<double>();
    return true;
}

bool take(const nlohmann::json& v, float& out, const JsonRange& range) {
    // Outside a float's reach a value would turn into infinity.
    const double reach = static_cast<double>(std::numeric_limits<float>::max());
    if (!finiteNumber(v) || std::abs(v.get<double>()) > reach) return false;
    // The limits are checked on the float the value becomes, so a limit
    // written as the same figure as the value ("length": 0.7 and a time of
    // 0.7) holds exactly.
    const float f = v.get<float>();
    // A limit that began as the float 0.7 is about 0.699999988 as a double. Compared in double, a
    // value of 0.7 would exceed it; as floats the two are equal.
    const float lo = static_cast<float>(range.min), hi = static_cast<float>(range.max);
    if (!(range.aboveMin ? f > lo : f >= lo) || !(f <= hi)) return false;
    out = f;
    return true;
}

bool take(const nlohmann::json& v, int32_t& out, const JsonRange& range) {
    // The caller's range is narrowed to what int32_t holds, so the cast below cannot overflow:
    // atLeast(0) becomes 0 to 2147483647. A double holds these limits exactly.
    const JsonRange reach{std::max(range.min, static_cast<double>(std::numeric_limits<int32_t>::min())),
                          std::min(range.max, static_cast<double>(std::numeric_limits<int32_t>::max())),
                          range.aboveMin};
    // is_number_integer goes by how the number was written: 3 passes, while 3.0 is a float and
    // does not.
    if (!v.is_number_integer() || !reach.contains(v.get<double>())) return false;
    out = static_cast<int32_t>(v.get<int64_t>());
    return true;
}

}  // namespace

bool JsonReader::value(const nlohmann::json& v, const std::string& path, bool& out) const {
    if (take(v, out)) return true;
    error(path, expectation(out));
    return false;
}

bool JsonReader::value(const nlohmann::json& v, const std::string& path, std::string& out) const {
    if (take(v, out)) return true;
    error(path, expectation(out));
    return false;
}

bool JsonReader::value(const nlohmann::json& v, const std::string& path, double& out, const JsonRange& range) const {
    if (take(v, out, range)) return true;
    error(path, expectation(out, range));
    return false;
}

bool JsonReader::value(const nlohmann::json& v, const std::string& path, float& out, const JsonRange& range) const {
    if (take(v, out, range)) return true;
    error(path, expectation(out, range));
    return false;
}

bool JsonReader::value(const nlohmann::json& v, const std::string& path, int32_t& out,
                       const JsonRange& range) const {
    if (take(v, out, range)) return true;
    error(path, expectation(out, range));
    return false;
}

// The range pack is empty for bool and string and holds one JsonRange for the number types, so a
// single body reaches the matching take and expectation overloads. An `obj` that is not an object
// counts as one without the key.
template <class T, class... Range>
bool JsonReader::member(const nlohmann::json& obj, std::string_view key, const std::string& path, bool required,
                        T& out, const Range&... range) const {
    const auto it = obj.is_object() ? obj.find(key) : obj.end();
    if (!obj.is_object() || it == obj.end()) {
        if (!required) return true;
        // The same words a wrong value gets, so the fix is plain.
        error(jsonPath(path, key), "missing: " + expectation(out, range...));
        return false;
    }
    // A key present with null is not absent: it goes to take, fails there and is reported, for an
    // optional key too.
    if (take(*it, out, range...)) return true;
    error(jsonPath(path, key), expectation(out, range...));
    return false;
}

bool JsonReader::optional(const nlohmann::json& obj, std::string_view key, const std::string& path,
                          bool& out) const {
    return member(obj, key, path, false, out);
}
bool JsonReader::optional(const nlohmann::json& obj, std::string_view key, const std::string& path,
                          std::string& out) const {
    return member(obj, key, path, false, out);
}
bool JsonReader::optional(const nlohmann::json& obj, std::string_view key, const std::string& path, float& out,
                          const JsonRange& range) const {
    return member(obj, key, path, false, out, range);
}
bool JsonReader::optional(const nlohmann::json& obj, std::string_view key, const std::string& path, double& out,
                          const JsonRange& range) const {
    return member(obj, key, path, false, out, range);
}
bool JsonReader::optional(const nlohmann::json& obj, std::string_view key, const std::string& path, int32_t& out,
                          const JsonRange& range) const {
    return member(obj, key, path, false, out, range);
}

bool JsonReader::required(const nlohmann::json& obj, std::string_view key, const std::string& path,
                          bool& out) const {
    return member(obj, key, path, true, out);
}
bool JsonReader::required(const nlohmann::json& obj, std::string_view key, const std::string& path,
                          std::string& out) const {
    return member(obj, key, path, true, out);
}
bool JsonReader::required(const nlohmann::json& obj, std::string_view key, const std::string& path, float& out,
                          const JsonRange& range) const {
    return member(obj, key, path, true, out, range);
}
bool JsonReader::required(const nlohmann::json& obj, std::string_view key, const std::string& path, double& out,
                          const JsonRange& range) const {
    return member(obj, key, path, true, out, range);
}
bool JsonReader::required(const nlohmann::json& obj, std::string_view key, const std::string& path, int32_t& out,
                          const JsonRange& range) const {
    return member(obj, key, path, true, out, range);
}

bool JsonReader::requiredName(const nlohmann::json& obj, std::string_view key, const std::string& path,
                              std::string& out) const {
    const std::string at = jsonPath(path, key);
    const auto it = obj.is_object() ? obj.find(std::string(key)) : obj.end();
    if (!obj.is_object() || it == obj.end()) {
        error(at, "missing: expected a non-empty string");
        return false;
    }
    // The type is tested first, because get<std::string> throws on other kinds. Only length
    // counts: a single space passes as a name.
    if (!it->is_string() || it->get<std::string>().empty()) {
        error(at, "expected a non-empty string");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Null has two meanings when `required` is false, an absent key or a wrong kind; only the second
// adds an error.
const nlohmann::json* JsonReader::objectAt(const nlohmann::json& obj, std::string_view key, const std::string& path,
                                           bool required, std::string_view what) const {
    const auto it = obj.is_object() ? obj.find(std::string(key)) : obj.end();
    if (!obj.is_object() || it == obj.end()) {
        if (required) error(jsonPath(path, key), "missing: expected " + std::string(what));
        return nullptr;
    }
    if (!it->is_object()) {
        error(jsonPath(path, key), "expected " + std::string(what));
        return nullptr;
    }
    // Points into `obj` itself, so it is good only while that document lives and is not changed.
    return &*it;
}

const nlohmann::json* JsonReader::arrayAt(const nlohmann::json& obj, std::string_view key, const std::string& path,
                                          bool required, std::string_view what) const {
    const auto it = obj.is_object() ? obj.find(std::string(key)) : obj.end();
    if (!obj.is_object() || it == obj.end()) {
        if (required) error(jsonPath(path, key), "missing: expected " + std::string(what));
        return nullptr;
    }
    if (!it->is_array()) {
        error(jsonPath(path, key), "expected " + std::string(what));
        return nullptr;
    }
    // An empty array also comes back as a pointer, not as null.
    return &*it;
}

}  // namespace wobble
