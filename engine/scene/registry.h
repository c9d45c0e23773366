#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/component_types.h"
#include "engine/core/json_reader.h"
#include "engine/core/ref.h"

namespace wobble {

class Engine;
class SceneObject;
struct ComponentType;

// While an object tree is instantiated: the objects of the tree, by the
// index they have in the file, so references inside the file can be bound.
struct InstanceLinks {
    const std::vector<SceneObject*>& objects;
};

// What a field compiler may ask about the file being loaded; its errors are
// collected as every data file's are.
class CompileContext : public JsonErrors {
public:
    CompileContext(Engine& engine, std::string file) : JsonErrors(std::move(file)), engine_(&engine) {}

    Engine& engine() const { return *engine_; }

    // Index of the object a reference names ("@id" or "@name"), if any.
    virtual std::optional<int> resolveObject(std::string_view) const { return std::nullopt; }
    virtual const std::vector<const ComponentType*>& componentTypesOf(int) const {
        static const std::vector<const ComponentType*> none;
        return none;
    }

private:
    Engine* engine_;
};

using FieldSetter = std::function<void(Component&, const InstanceLinks&)>;

struct FieldInfo {
    std::string name;
    std::function<std::optional<FieldSetter>(const nlohmann::json&, CompileContext&, const std::string& path)> compile;
};

// Calls back with the lifetime of every live target of one reference field
// of a component (a single Ref or a list of them).
using RefFieldVisitor = std::function<void(const Component&, const std::function<void(const Liveness*)>&)>;

struct ComponentTypes::RefFields {
    std::vector<RefFieldVisitor> visitors;
};

struct OperationInfo {
    std::string name;
    std::function<void(Component&)> call;
};

struct ComponentType {
    ComponentType(std::string n, std::type_index t, std::function<std::unique_ptr<Component>()> factory)
        : name(std::move(n)), type(t), create(std::move(factory)) {}

    std::string name;
    std::type_index type;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    // The reference fields among `fields`: release asks which references
    // into a tree are held from inside the same tree.
    ComponentTypes::RefFields refFields;

    const FieldInfo* findField(std::string_view n) const;
    const OperationInfo* findOperation(std::string_view n) const;
    // A default-constructed instance, for asking what the type derives from.
    const Component& prototype() const;

private:
    mutable std::unique_ptr<Component> prototype_;
};

// Converts one JSON value into a value of V, checked at load time and
// applied when the object is built. Specialised below and by the layers that
// bring their own value types.
template <class V, class Enable = void>
struct FieldCodec;

template <class V>
using Binder = std::function<void(V&, const InstanceLinks&)>;

template <class M>
struct RefFieldTraits {
    static constexpr bool isRef = false;
};
template <class X>
struct RefFieldTraits<Ref<X>> {
    static constexpr bool isRef = true;
    static void visit(const Ref<X>& r, const std::function<void(const Liveness*)>& f) {
        if (const X* target = r.get()) f(target->liveness().get());
    }
};
template <class X>
struct RefFieldTraits<std::vector<Ref<X>>> {
    static constexpr bool isRef = true;
    static void visit(const std::vector<Ref<X>>& list, const std::function<void(const Liveness*)>& f) {
        for (const Ref<X>& r : list) RefFieldTraits<Ref<X>>::visit(r, f);
    }
};

template <class T>
class Fields {
public:
    explicit Fields(ComponentType& type) : type_(type) {}

    template <class C, class M>
        requires std::is_base_of_v<C, T>
    void field(std::string name, M C::*member) {
        type_.fields.push_back(
            {std::move(name),
             [member](const nlohmann::json& v, CompileContext& ctx,
                      const std::string& path) -> std::optional<FieldSetter> {
                 auto binder = FieldCodec<M>::compile(v, ctx, path);
                 if (!binder) return std::nullopt;
                 return FieldSetter([member, b = std::move(*binder)](Component& c, const InstanceLinks& links) {
                     b(static_cast<T&>(c).*member, links);
                 });
             }});
        if constexpr (RefFieldTraits<M>::isRef)
            type_.refFields.visitors.push_back([member](const Component& c, const std::function<void(const Liveness*)>& f) {
                RefFieldTraits<M>::visit(static_cast<const T&>(c).*member, f);
            });
    }

    // A value applied through a setter, for components that must pass it on
    // (to the physics world, the mixer...).
    template <class C, class V>
        requires std::is_base_of_v<C, T>
    void property(std::string name, void (C::*setter)(V)) {
        using Value = std::remove_cvref_t<V>;
        type_.fields.push_back(
            {std::move(name),
             [setter](const nlohmann::json& v, CompileContext& ctx,
                      const std::string& path) -> std::optional<FieldSetter> {
                 auto binder = FieldCodec<Value>::compile(v, ctx, path);
                 if (!binder) return std::nullopt;
                 return FieldSetter([setter, b = std::move(*binder)](Component& c, const InstanceLinks& links) {
                     Value value{};
                     b(value, links);
                     (static_cast<T&>(c).*setter)(value);
                 });
             }});
    }

    template <class C, class R>
        requires std::is_base_of_v<C, T>
    void operation(std::string name, R (C::*fn)()) {
        type_.operations.push_back({std::move(name), [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
    }

private:
    ComponentType& type_;
};

// Every component type by name, with its fields and operations. The one
// registry of the process answers the core's questions about types.
class ComponentRegistry final : public ComponentTypes {
public:
    static ComponentRegistry& global();

    ComponentRegistry() { install(this); }
    ~ComponentRegistry() override {
        if (installed() == this) install(nullptr);
    }
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    const std::string* nameOf(std::type_index type) const override;
    bool callOperation(std::string_view typeName, std::string_view operation, Component& component) const override;
    void visitRefFields(const Component& component,
                        const std::function<void(const Liveness*)>& visit) const override;
    const RefFields* refFieldsOf(std::type_index type) const override;
    void visitRefFields(const RefFields& fields, const Component& component,
                        const std::function<void(const Liveness*)>& visit) const override;

    template <class T>
    ComponentType& add(std::string name) {
        if (auto* existing = findByName(name)) return const_cast<ComponentType&>(*existing);
        auto type = std::make_unique<ComponentType>(name, std::type_index(typeid(T)),
                                                    [] { return std::make_unique<T>(); });
        if constexpr (requires(Fields<T>& f) { T::describe(f); }) {
            Fields<T> f(*type);
            T::describe(f);
        }
        ComponentType& ref = *type;
        byType_[ref.type] = &ref;
        byName_[ref.name] = std::move(type);
        seenTypes_.clear();
        typesChanged();
        return ref;
    }

    const ComponentType* findByName(std::string_view name) const;
    const ComponentType* findByType(std::type_index type) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
    std::map<std::type_index, ComponentType*> byType_;
    // Answers of findByType by the address of the type's name, which a
    // type_info keeps for good: the release check asks about every component
    // of every tree it looks at, and the map compares names as strings.
    // Forgotten whenever a type is added.
    mutable std::unordered_map<const char*, const ComponentType*> seenTypes_;
};

template <class T>
void registerComponent(std::string name) {
    ComponentRegistry::global().add<T>(std::move(name));
}

}  // namespace wobble

#include "engine/scene/field_codecs.h"
