/*
 * Pins down what the JSON readers return and how they word their errors, using small temporary
 * files and parsed literals. readJsonFile yields one file's document or one message, and
 * Settings::load passes the same kind of message on. JsonReader makes typed, range-checked reads
 * of a parsed document and reports into the JsonErrors it was built with, which puts the file name
 * in front. listJsonFiles finds a folder's files; readJsonFiles loads a list and must agree with
 * readJsonFile on each entry. Errors are compared as text, so new wording in a reader means new
 * strings here.
 */
#include "tests/test_temp.h"
#include "engine/core/json_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/settings.h"

#include <functional>

namespace wobble {
namespace {

// A number too large for a double must not surface as the library's raw message
// ("[json.exception.out_of_range.406] number overflow parsing '1e999'") with
// no file, line or path. Every JSON file the program reads (scenes,
// templates, data/ definitions, settings) goes through readJsonFile.
TEST(JsonFileTest, EveryErrorNamesTheFileAndWhere) {
    // The largest double has 309 digits, so 400 nines overflow it; the length also makes the
    // message shorten the number instead of printing it whole.
    const std::string digits(400, '9');
    // Lines and columns count from 1 and point at the first character of the bad token: "[0, "
    // fills columns 1 to 4, so its number is at column 5. Places are JSON Pointers, which write ~
    // as ~0 and / as ~1, turning the key a/b~ into /a~1b~0. Malformed text is placed at the root,
    // even when the fault lies inside an array.
    const struct {
        std::string text;
        std::string message;  // after "FILE: "
    } cases[] = {
        {"{\n  \"objects\": [{\"fields\": {\"fogStart\": 1e999}}]\n}",
         "/objects/0/fields/fogStart: number 1e999 is too large at line 2, column 39"},
        {"{\"clips\": [1, 2, {\"frequency\": -1e400}]}", "/clips/2/frequency: number -1e400 is too large at line 1, column 32"},
        {"[0, " + digits + "]", "/1: number 99999999999999999999... (400 characters) is too large at line 1, column 5"},
        {"{\"a/b~\": 1e999}", "/a~1b~0: number 1e999 is too large at line 1, column 10"},
        {"1e999", "/: number 1e999 is too large at line 1, column 1"},
        {"{\n\"a\": [1,\n oops]}", "/: malformed JSON at line 3, column 2"},
        {"", "/: malformed JSON at line 1, column 1"},
    };
    const auto file = uniqueTempPath("wobble_json");
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before readJsonFile opens the file. Opening truncates, which lets the cases share one
        // path.
        std::ofstream(file, std::ios::binary) << c.text;
        nlohmann::json doc;
        std::string error;
        EXPECT_FALSE(readJsonFile(file, doc, error)) << c.text;
        EXPECT_EQ(error, file.string() + ": " + c.message);
    }
    // The settings file is read the same way.
    std::ofstream(file, std::ios::binary) << "{\"speed\": 1e999}";
    Settings settings;
    std::string error;
    EXPECT_FALSE(settings.load(file, error));
    EXPECT_EQ(error, file.string() + ": /speed: number 1e999 is too large at line 1, column 11");
    std::filesystem::remove(file);
}

// What a loader gets back from the typed reads: the file, the place and what
// was wanted, for every kind of fault.
TEST(JsonReaderTest, ErrorsNameTheFileThePathAndWhatWasWanted) {
    using nlohmann::json;
    const json doc = json::parse(R"({"size": [1, 2], "speed": -3, "name": "", "count": 2.5, "on": "yes",
                                     "rate": 50000, "inner": {"bad~key": 1, "gain": 0}, "list": {}})");
    // The lambdas hold doc by reference, so it must outlive the table. The path argument names the
    // parent and the reader adds the key; "" and "/" both mean the root and give /speed or /on
    // without a doubled slash. Gain 0 fails because above(0, 1) leaves its lower end out. The last
    // case, 1e300, fits a double but not a float, whose limit is near 3.4e38.
    const struct {
        const char* what;
        std::function<bool(const JsonReader&)> read;
        std::string error;  // after "file.json: "
    } cases[] = {
        {"unknown key", [&](const JsonReader& r) { return r.object(doc["inner"], "/inner", {"gain"}); },
         "/inner/bad~0key: unknown key 'bad~key'"},
        {"wrong type (boolean)", [&](const JsonReader& r) { bool b = false; return r.optional(doc, "on", "/", b); },
         "/on: expected a boolean"},
        {"wrong type (integer)", [&](const JsonReader& r) { int32_t n = 0; return r.optional(doc, "count", "/", n); },
         "/count: expected an integer"},
        {"wrong type (string)", [&](const JsonReader& r) { std::string t; return r.required(doc, "speed", "", t); },
         "/speed: expected a string"},
        {"wrong kind of member", [&](const JsonReader& r) { return r.arrayAt(doc, "list", "", false) != nullptr; },
         "/list: expected an array"},
        {"missing required", [&](const JsonReader& r) { float f = 0; return r.required(doc["inner"], "cutoff", "/inner", f, JsonRange::above(0)); },
         "/inner/cutoff: missing: expected a number above 0"},
        {"missing required object", [&](const JsonReader& r) { return r.objectAt(doc, "clips", "", true, "an object of clips by name") != nullptr; },
         "/clips: missing: expected an object of clips by name"},
        {"empty name", [&](const JsonReader& r) { std::string t; return r.requiredName(doc, "name", "", t); },
         "/name: expected a non-empty string"},
        {"below the range", [&](const JsonReader& r) { double d = 0; return r.optional(doc, "speed", "", d, JsonRange::between(0, 3600)); },
         "/speed: expected a number from 0 to 3600"},
        {"above the range", [&](const JsonReader& r) { int32_t n = 0; return r.optional(doc, "rate", "", n, JsonRange::between(8000, 48000)); },
         "/rate: expected an integer from 8000 to 48000"},
        {"open lower end", [&](const JsonReader& r) { float f = 0; return r.optional(doc["inner"], "gain", "/inner", f, JsonRange::above(0, 1)); },
         "/inner/gain: expected a number above 0 and at most 1"},
        {"lower bound only", [&](const JsonReader& r) { float f = 0; return r.optional(doc, "speed", "", f, JsonRange::atLeast(0)); },
         "/speed: expected a number of 0 or more"},
        {"a float's reach", [&](const JsonReader& r) { float f = 0; return r.value(json(1e300), "/big", f); },
         "/big: expected a number"},
    };
    for (const auto& c : cases) {
        // A new collector for each case, so the single error counted below belongs to this read
        // alone.
        JsonErrors errors("file.json");
        EXPECT_FALSE(c.read(JsonReader(errors))) << c.what;
        ASSERT_EQ(errors.errors().size(), 1u) << c.what;
        EXPECT_EQ(errors.errors()[0], "file.json: " + c.error) << c.what;
    }
}

TEST(JsonReaderTest, GoodValuesAreReadAndAbsentOnesKeepTheirDefault) {
    const auto doc = nlohmann::json::parse(R"({"gain": 0.5, "rate": 22050, "loop": true, "name": "hit"})");
    JsonErrors errors("file.json");
    const JsonReader r(errors);
    // length is absent from the document, so its 7 must survive an optional read that still
    // returns true. The others start at values the document does not hold, so a read that stored
    // nothing would show.
    float gain = 0.0f, length = 7.0f;
    int32_t rate = 0;
    bool loop = false;
    std::string name;
    EXPECT_TRUE(r.object(doc, "", {"gain", "rate", "loop", "name"}));
    EXPECT_TRUE(r.required(doc, "gain", "", gain, JsonRange::above(0, 1)));
    EXPECT_TRUE(r.optional(doc, "length", "", length, JsonRange::above(0)));
    EXPECT_TRUE(r.required(doc, "rate", "", rate, JsonRange::between(8000, 96000)));
    EXPECT_TRUE(r.optional(doc, "loop", "", loop));
    EXPECT_TRUE(r.requiredName(doc, "name", "", name));
    // The streamed part is evaluated only when the check fails, so errors()[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(errors.ok()) << errors.errors()[0];
    EXPECT_EQ(gain, 0.5f);
    EXPECT_EQ(length, 7.0f);
    EXPECT_EQ(rate, 22050);
    EXPECT_TRUE(loop);
    EXPECT_EQ(name, "hit");
}

// One rule for every folder of data files: sorted, ".json" only, the folders
// under it too; a missing folder is one error, a bad entry is named and
// skipped while the rest still load.
TEST(JsonReaderTest, ListsAFoldersDataFilesByOneRule) {
    namespace fs = std::filesystem;
    const fs::path dir = uniqueTempPath("wobble_folder", "");
    fs::create_directories(dir / "more");
    for (const char* name : {"b.json", "a.json", "notes.txt", "more/c.json"}) std::ofstream(dir / name) << "{}";
    // A directory with a .json name is neither listed nor reported; the link below has no target
    // and accounts for the one error.
    fs::create_directory(dir / "folder.json");
    fs::create_symlink(dir / "nowhere.json", dir / "broken.json");

    const JsonFolder listed = listJsonFiles(dir);
    const std::vector<fs::path> expected = {dir / "a.json", dir / "b.json", dir / "more/c.json"};
    EXPECT_EQ(listed.files, expected);
    ASSERT_EQ(listed.errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(listed.errors[0].rfind((dir / "broken.json").string() + ": cannot be read", 0), 0u) << listed.errors[0];

    const JsonFolder missing = listJsonFiles(dir / "absent");
    EXPECT_TRUE(missing.files.empty());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0], (dir / "absent").string() + ": cannot list the folder: no such folder");
    fs::remove_all(dir);
}

// Files read together come back in the order asked, each with what reading
// it alone gives: documents, and errors naming their own file.
TEST(JsonReaderTest, FilesReadTogetherMatchEachFileReadAlone) {
    namespace fs = std::filesystem;
    const fs::path dir = uniqueTempPath("wobble_many", "");
    fs::create_directories(dir);
    std::vector<fs::path> files;
    for (int i = 0; i < 12; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        files.push_back(dir / (name + ".json"));
        // Of 0 to 11, files 3 and 8 are malformed, 7 is absent and the other nine are good, so
        // failures lie between successes and a result in the wrong slot would show.
        if (i % 5 == 3) std::ofstream(files.back()) << "{\"n\": " << i << ",\n oops}";
        else if (i != 7) std::ofstream(files.back()) << "{\"n\": " << i << ", \"list\": [" << i << ", 2, 3]}";
        // f7 is never written: it cannot be read.
    }
    const std::vector<ReadJsonFile> read = readJsonFiles(files);
    ASSERT_EQ(read.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        nlohmann::json alone;
        std::string error;
        const bool ok = readJsonFile(files[i], alone, error);
        EXPECT_EQ(read[i].error, ok ? "" : error) << files[i];
        // Compared for failed files too: what a failed read leaves in the document must be the
        // same both ways.
        EXPECT_EQ(read[i].doc, alone) << files[i];
        EXPECT_EQ(ok, i % 5 != 3 && i != 7) << files[i];
        if (ok) {
            EXPECT_EQ(read[i].doc.at("n"), i);
        }
    }
    EXPECT_TRUE(readJsonFiles({}).empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace wobble
