#pragma once

// The one way data files are read: the file reader, the folder lister, and
// the checks a loader makes on what it read. Every error a loader reports
// has one shape, "FILE: /json/path: what is wrong", so a person can go to the
// place in the file; the path is a JSON pointer ("/" is the whole document).
//
// It depends on nothing but the JSON library, so every layer that reads a
// file (settings, scene data, clips, materials) reads it through this.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace wobble {

// Reads and parses a JSON file; on failure `error` says why, naming the file
// and the line and column (and, for a number too large to hold, its JSON
// path).
bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

// One file read by readJsonFiles: its document, or why it could not be read.
struct ReadJsonFile {
    nlohmann::json doc;
    std::string error;  // empty when the file was read and parsed
};

// readJsonFile over several files, in the order given, with the same
// documents and errors; the files are parsed side by side on worker threads
// where the platform has them, since parsing is most of loading data.
std::vector<ReadJsonFile> readJsonFiles(const std::vector<std::filesystem::path>& files);

// The whole file as bytes; on failure `error` is "FILE: cannot be read".
bool readTextFile(const std::filesystem::path& file, std::string& out, std::string& error);

// The data files of a folder: every regular file whose name ends in ".json",
// in the folder and the folders under it, sorted by path so that loads (and
// their errors) come in the same order on every machine.
//
// A folder that is missing or cannot be listed is one error naming it, and
// no files. An entry that cannot be read (a broken link, a folder without
// permission) is an error naming that entry; the listing goes on with the
// rest, so one bad entry does not hide every other file.
struct JsonFolder {
    std::vector<std::filesystem::path> files;
    std::vector<std::string> errors;
};
JsonFolder listJsonFiles(const std::filesystem::path& folder);

// "/a/b" + "c" -> "/a/b/c", escaping "~" and "/" in keys as JSON pointers do.
std::string jsonPath(const std::string& path, std::string_view key);
std::string jsonPath(const std::string& path, size_t index);

// Collects the errors of one file as "FILE: /json/path: message".
class JsonErrors {
public:
    explicit JsonErrors(std::string file) : file_(std::move(file)) {}
    virtual ~JsonErrors() = default;

    const std::string& file() const { return file_; }
    void error(const std::string& path, const std::string& message);
    // An error already formatted (by the file reader, or for another file).
    void addFormatted(std::string line) { errors_.push_back(std::move(line)); }
    const std::vector<std::string>& errors() const { return errors_; }
    bool ok() const { return errors_.empty(); }

private:
    std::string file_;
    std::vector<std::string> errors_;
};

// Limits a number must keep to. Both ends are included unless `aboveMin`,
// which excludes the lower one ("above 0").
struct JsonRange {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool aboveMin = false;

    static JsonRange between(double lo, double hi) { return {lo, hi, false}; }
    static JsonRange atLeast(double lo) { return {lo, std::numeric_limits<double>::infinity(), false}; }
    static JsonRange above(double lo, double hi = std::numeric_limits<double>::infinity()) { return {lo, hi, true}; }

    bool contains(double v) const { return (aboveMin ? v > min : v >= min) && v <= max; }
    // "", "from 0 to 10", "above 0", "of 0 or more"...
    std::string describe() const;
};

// Typed reads out of a parsed document. Each getter names the value by its
// JSON path in any error, reports it once, and returns false; a value that
// is wrong leaves `out` untouched. `optional` leaves `out` as it is when the
// key is absent; `required` reports a missing key.
class JsonReader {
public:
    explicit JsonReader(JsonErrors& errors) : errors_(errors) {}

    JsonErrors& errors() const { return errors_; }
    void error(const std::string& path, const std::string& message) const { errors_.error(path, message); }

    // `v` is an object; with `allowed`, each key not in it is an error
    // naming the key (all of them are reported, not only the first).
    bool object(const nlohmann::json& v, const std::string& path) const;
    bool object(const nlohmann::json& v, const std::string& path,
                std::initializer_list<std::string_view> allowed) const;
    bool knownKeys(const nlohmann::json& obj, const std::string& path,
                   std::initializer_list<std::string_view> allowed) const;

    bool optional(const nlohmann::json& obj, std::string_view key, const std::string& path, bool& out) const;
    bool optional(const nlohmann::json& obj, std::string_view key, const std::string& path, std::string& out) const;
    bool optional(const nlohmann::json& obj, std::string_view key, const std::string& path, float& out,
                  const JsonRange& range = {}) const;
    bool optional(const nlohmann::json& obj, std::string_view key, const std::string& path, double& out,
                  const JsonRange& range = {}) const;
    bool optional(const nlohmann::json& obj, std::string_view key, const std::string& path, int32_t& out,
                  const JsonRange& range = {}) const;

    bool required(const nlohmann::json& obj, std::string_view key, const std::string& path, bool& out) const;
    bool required(const nlohmann::json& obj, std::string_view key, const std::string& path, std::string& out) const;
    bool required(const nlohmann::json& obj, std::string_view key, const std::string& path, float& out,
                  const JsonRange& range = {}) const;
    bool required(const nlohmann::json& obj, std::string_view key, const std::string& path, double& out,
                  const JsonRange& range = {}) const;
    bool required(const nlohmann::json& obj, std::string_view key, const std::string& path, int32_t& out,
                  const JsonRange& range = {}) const;
    // A string that must be there and not be empty (a name, an id).
    bool requiredName(const nlohmann::json& obj, std::string_view key, const std::string& path,
                      std::string& out) const;

    // The value itself rather than a member of an object.
    bool value(const nlohmann::json& v, const std::string& path, bool& out) const;
    bool value(const nlohmann::json& v, const std::string& path, std::string& out) const;
    bool value(const nlohmann::json& v, const std::string& path, float& out, const JsonRange& range = {}) const;
    bool value(const nlohmann::json& v, const std::string& path, double& out, const JsonRange& range = {}) const;
    bool value(const nlohmann::json& v, const std::string& path, int32_t& out, const JsonRange& range = {}) const;

    // A member that must be an object or an array: null when absent (and,
    // if required, reported) or of the wrong kind (reported). `what` names
    // what is expected in the error ("an object of clips by name").
    const nlohmann::json* objectAt(const nlohmann::json& obj, std::string_view key, const std::string& path,
                                   bool required, std::string_view what = "an object") const;
    const nlohmann::json* arrayAt(const nlohmann::json& obj, std::string_view key, const std::string& path,
                                  bool required, std::string_view what = "an array") const;

private:
    template <class T, class... Range>
    bool member(const nlohmann::json& obj, std::string_view key, const std::string& path, bool required, T& out,
                const Range&... range) const;

    JsonErrors& errors_;
};

}  // namespace wobble
