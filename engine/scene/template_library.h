#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/template.h"

namespace wobble {

class Engine;

// Every template by name. A file holds {"templates": {"Name": {object}, ...}};
// names are known before any is compiled, so templates may refer to each
// other and to themselves.
class TemplateLibrary {
public:
    explicit TemplateLibrary(Engine& engine) : engine_(&engine) {}

    // Loads every *.json under the folder (sorted, so errors come in a fixed
    // order). Returns the errors; templates that compiled stay available.
    std::vector<std::string> loadDirectory(const std::filesystem::path& dir);
    // Loads the templates of one parsed file (a template file or a scene's
    // "templates" section).
    std::vector<std::string> loadDocument(const nlohmann::json& templates, const std::string& file,
                                          const std::string& path);

    std::optional<Template> find(const std::string& name) const;
    // The slot for a name, created empty if unknown (filled when compiled).
    std::shared_ptr<TemplateSlot> declare(const std::string& name);
    std::vector<std::string> names() const;

private:
    Engine* engine_;
    std::map<std::string, std::shared_ptr<TemplateSlot>> slots_;
};

}  // namespace wobble
