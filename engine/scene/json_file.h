#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace wobble {

// Reads and parses a JSON file; on failure `error` says why, naming the file
// and the line and column (and, for a number too large to hold, its JSON
// path).
bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

}  // namespace wobble
