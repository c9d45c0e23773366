#include "tests/test_temp.h"
#include "engine/scene/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/settings.h"

namespace wobble {
namespace {

// A number too large for a double must not surface as the library's raw message
// ("[json.exception.out_of_range.406] number overflow parsing '1e999'") with
// no file, line or path. Every JSON file the program reads (scenes,
// templates, data/ definitions, settings) goes through readJsonFile.
TEST(JsonFileTest, EveryErrorNamesTheFileAndWhere) {
    const std::string digits(400, '9');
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

}  // namespace
}  // namespace wobble
