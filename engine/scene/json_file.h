#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace wobble {

// Reads and parses a JSON file; on failure `error` says why, naming the file
// (and the line and column for malformed JSON).
bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

}  // namespace wobble
