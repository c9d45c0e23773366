#include "engine/scene/json_file.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace wobble {

namespace {

// Walks a document that failed to parse, keeping the JSON path of the value
// being read, to say where it failed: the library's own message names
// neither the file nor the place (e.g. a number too large for a double).
class Locator : public nlohmann::json_sax<nlohmann::json> {
public:
    size_t byte = 0;
    std::string token;
    int errorId = 0;

    // "/objects/2/components/0/fields/fogStart"; "/" for the whole document.
    std::string path() const {
        std::string out;
        for (const Level& l : levels_) {
            if (!l.array && !l.hasKey) break;
            out += '/';
            out += l.array ? std::to_string(l.index) : escaped(l.key);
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
        size_t index = 0;
        bool hasKey = false;
        std::string key;
    };
    std::vector<Level> levels_;

    static std::string escaped(const std::string& key) {
        std::string out;
        for (char c : key) {
            if (c == '~') out += "~0";
            else if (c == '/') out += "~1";
            else out += c;
        }
        return out;
    }
    // A value is done: the next one in an array has the next index.
    bool value() {
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return true;
    }
    bool open(bool array) {
        levels_.push_back({array, 0, false, {}});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return value();
    }
};

}  // namespace

bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    out = nlohmann::json::parse(text, nullptr, false);
    if (!out.is_discarded()) return true;

    // Parse again to find where and why it failed.
    Locator where;
    nlohmann::json::sax_parse(text, &where);
    // Turn the byte offset into a line and column a person can find: where
    // the parser stopped, or where a number too large begins.
    const bool tooLarge = where.errorId == 406;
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

}  // namespace wobble
