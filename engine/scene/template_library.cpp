/*
 * Compiles named object trees into shared slots, declaring the names before any body so that
 * references can be resolved in any order. A slot is filled in place, so a handle taken while it
 * was empty sees the blueprint once it compiles. loadDirectory declares the names of all its files
 * first and then passes each document to loadDocument, which also serves single documents.
 */
#include "engine/scene/template_library.h"

#include "engine/scene/blueprint.h"
#include "engine/core/json_reader.h"

namespace wobble {

// Defined here because destroying the blueprint needs the complete type, which template.h only
// forward-declares.
TemplateSlot::~TemplateSlot() = default;

const std::string& Template::name() const {
    // Gives the returned reference something to refer to when there is no slot.
    static const std::string none;
    return slot ? slot->name : none;
}

// A known name returns its existing slot, which keeps earlier handles connected to it.
std::shared_ptr<TemplateSlot> TemplateLibrary::declare(const std::string& name) {
    auto& slot = slots_[name];
    if (!slot) {
        slot = std::make_shared<TemplateSlot>();
        slot->name = name;
    }
    return slot;
}

// Also finds a name that is declared but not compiled; the Template returned then tests false.
std::optional<Template> TemplateLibrary::find(const std::string& name) const {
    auto it = slots_.find(name);
    if (it == slots_.end()) return std::nullopt;
    return Template{it->second};
}

std::vector<std::string> TemplateLibrary::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : slots_)
        if (v->blueprint) out.push_back(k);
    return out;
}

std::vector<std::string> TemplateLibrary::loadDocument(const nlohmann::json& templates, const std::string& file,
                                                       const std::string& path) {
    CompileContext ctx(*engine_, file);
    if (!templates.is_object()) {
        ctx.error(path, "expected an object of templates by name");
        return ctx.errors();
    }
    for (const auto& [name, body] : templates.items()) declare(name);
    for (const auto& [name, body] : templates.items()) {
        auto bp = Blueprint::compile(body, ctx, jsonPath(path, name));
        // A body that fails leaves its slot as it was, either empty or with an earlier blueprint.
        // A success is seen by every Template sharing the slot.
        if (bp) slots_[name]->blueprint = std::move(bp);
    }
    return ctx.errors();
}

std::vector<std::string> TemplateLibrary::loadDirectory(const std::filesystem::path& dir) {
    JsonFolder folder = listJsonFiles(dir);
    std::vector<std::string> errors = std::move(folder.errors);
    std::vector<std::pair<std::string, nlohmann::json>> docs;
    std::vector<ReadJsonFile> read = readJsonFiles(folder.files);
    for (size_t i = 0; i < folder.files.size(); ++i) {
        const auto& f = folder.files[i];
        nlohmann::json& doc = read[i].doc;
        if (!read[i].error.empty()) {
            errors.push_back(std::move(read[i].error));
            continue;
        }
        JsonErrors fileErrors(f.string());
        const JsonReader r(fileErrors);
        if (!r.object(doc, "/") || !r.knownKeys(doc, "", {"templates"}) || !doc.contains("templates")) {
            // Added only if the checks before it reported nothing, so one fault does not give two
            // messages.
            if (fileErrors.ok()) fileErrors.error("/templates", "missing: expected an object of templates by name");
            errors.insert(errors.end(), fileErrors.errors().begin(), fileErrors.errors().end());
            continue;
        }
        // Declare all names first so cross-file references resolve.
        if (doc["templates"].is_object())
            for (const auto& [name, body] : doc["templates"].items()) declare(name);
        // Held back until every file has declared its names. A "templates" value that is not an
        // object passes through here and is reported by loadDocument.
        docs.emplace_back(f.string(), std::move(doc));
    }
    for (auto& [file, doc] : docs) {
        auto e = loadDocument(doc["templates"], file, "/templates");
        errors.insert(errors.end(), e.begin(), e.end());
    }
    return errors;
}

}  // namespace wobble
