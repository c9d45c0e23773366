/*
 * Looks up component types, by name or by C++ type, and runs their operations and reference
 * visitors; it also defines two helpers for the field codecs. Queries about a type that was not
 * added give null, false or no visit, not an error. Some const lookups fill caches without a lock,
 * so callers on several threads must synchronise.
 */
#include "engine/scene/registry.h"

#include <cstdio>

#include "engine/scene/template_library.h"

namespace wobble {

// Returns a pointer into the vector, which stays valid until another field is added.
const FieldInfo* ComponentType::findField(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OperationInfo* ComponentType::findOperation(std::string_view n) const {
    for (const auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}

// Made on the first call and kept, so later calls return the same instance.
const Component& ComponentType::prototype() const {
    if (!prototype_) prototype_ = create();
    return *prototype_;
}

ComponentRegistry& ComponentRegistry::global() {
    static ComponentRegistry registry;
    return registry;
}

const ComponentType* ComponentRegistry::findByName(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::findByType(std::type_index type) const {
    // The key is the address of the name, not its text. If one type has two such addresses, the
    // second just misses here and gets its own entry from byType_.
    if (auto seen = seenTypes_.find(type.name()); seen != seenTypes_.end()) return seen->second;
    auto it = byType_.find(type);
    const ComponentType* found = it == byType_.end() ? nullptr : it->second;
    // Stores null for an unknown type too, so add must clear this cache or a newly added type
    // would stay unknown.
    seenTypes_.emplace(type.name(), found);
    return found;
}

const std::string* ComponentRegistry::nameOf(std::type_index type) const {
    const ComponentType* t = findByType(type);
    return t ? &t->name : nullptr;
}

// The operation casts component to the registered type without a check, so typeName must name its
// real type or a base of it.
bool ComponentRegistry::callOperation(std::string_view typeName, std::string_view operation,
                                      Component& component) const {
    const ComponentType* type = findByName(typeName);
    if (!type) return false;
    const auto* op = type->findOperation(operation);
    if (!op) return false;
    op->call(component);
    return true;
}

void ComponentRegistry::visitRefFields(const Component& component,
                                       const std::function<void(const Liveness*)>& visit) const {
    // typeid on a reference to a polymorphic object gives its dynamic type, so the fields of the
    // derived component are found.
    if (const RefFields* fields = refFieldsOf(typeid(component))) visitRefFields(*fields, component, visit);
}

const ComponentTypes::RefFields* ComponentRegistry::refFieldsOf(std::type_index type) const {
    const ComponentType* found = findByType(type);
    return found && !found->refFields.visitors.empty() ? &found->refFields : nullptr;
}

void ComponentRegistry::visitRefFields(const RefFields& fields, const Component& component,
                                       const std::function<void(const Liveness*)>& visit) const {
    for (const RefFieldVisitor& refs : fields.visitors) refs(component, visit);
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : byName_) out.push_back(k);
    return out;
}

namespace detail {

// Alpha is 255 unless given: "#FF8000" has three pairs, 255, 128 and 0, and gives about (1, 0.5,
// 0, 1).
std::optional<glm::vec4> parseHexColour(const std::string& text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    unsigned parts[4] = {0, 0, 0, 255};
    const size_t count = (text.size() - 1) / 2;
    for (size_t i = 0; i < count; ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = text[1 + i * 2 + k];
            v *= 16;
            if (ch >= '0' && ch <= '9') v += static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f') v += static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F') v += static_cast<unsigned>(ch - 'A' + 10);
            else return std::nullopt;
        }
        parts[i] = v;
    }
    return glm::vec4(parts[0] / 255.0f, parts[1] / 255.0f, parts[2] / 255.0f, parts[3] / 255.0f);
}

std::optional<Template> findTemplate(Engine& engine, const std::string& name) {
    return engine.templates().find(name);
}

}  // namespace detail
}  // namespace wobble
