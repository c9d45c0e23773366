#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>

namespace wobble {

class Component;
struct Liveness;

// What the core asks about the registered component types: the name scene
// data knows a type by, an operation called by name (buttons, animation
// events, delayed calls), and the references a component holds in its
// registered fields (release must tell a tree's own references from outside
// ones). The types are registered with their fields by the scene-data layer
// above the core, which answers through this; the core never sees how a
// field is read from a file.
class ComponentTypes {
public:
    virtual ~ComponentTypes() = default;

    // The registered name of a type; null for a type never registered.
    virtual const std::string* nameOf(std::type_index type) const = 0;
    // Runs the named operation of the type registered as `typeName` on
    // `component`; false if the type or the operation is unknown.
    virtual bool callOperation(std::string_view typeName, std::string_view operation, Component& component) const = 0;
    // Calls back with the lifetime of every live target of the component's
    // registered reference fields.
    virtual void visitRefFields(const Component& component,
                                const std::function<void(const Liveness*)>& visit) const = 0;

    // The same in two steps, for a caller that meets the same types over
    // and over: the reference fields of a type (null when it has none),
    // good while generation() stays the same, and a visit through them.
    struct RefFields;
    virtual const RefFields* refFieldsOf(std::type_index type) const = 0;
    virtual void visitRefFields(const RefFields& fields, const Component& component,
                                const std::function<void(const Liveness*)>& visit) const = 0;
    // Moves whenever a type is registered.
    uint64_t generation() const { return generation_; }

    // The types in use, or null while none was ever registered (then no
    // type has a name, an operation or a reference field).
    static const ComponentTypes* installed() { return installed_; }

protected:
    static void install(const ComponentTypes* types) { installed_ = types; }
    void typesChanged() { ++generation_; }

private:
    static inline const ComponentTypes* installed_ = nullptr;
    uint64_t generation_ = 0;
};

}  // namespace wobble
