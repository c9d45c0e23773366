/*
 * Checks JSON values while a file is compiled and packs each result into a binder, a function that
 * later writes it into a field. Most codecs convert at once and return a constant binder, so
 * building the same blueprint again needs no JSON. Lists nest the binders of their elements, and
 * references keep an object index that is turned into a pointer at each build. On bad input a
 * codec reports to the context with the JSON path and returns nullopt, and its callers then drop
 * the value.
 */
#pragma once

// Included by registry.h: the JSON-to-value converters for field types.

#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/scene/template.h"

namespace wobble {

namespace detail {
// The binder owns a copy of the value and ignores the links, so it can run any number of times,
// even before any object exists.
template <class V>
std::optional<Binder<V>> constant(V value) {
    return Binder<V>([value](V& out, const InstanceLinks&) { out = value; });
}
std::optional<glm::vec4> parseHexColour(const std::string& text);
std::optional<Template> findTemplate(Engine& engine, const std::string& name);
}  // namespace detail

template <>
struct FieldCodec<bool> {
    // Numbers are refused: 0 and 1 do not stand for false and true.
    static std::optional<Binder<bool>> compile(const nlohmann::json& v, CompileContext& ctx, const std::string& path) {
        if (!v.is_boolean()) {
            ctx.error(path, "expected a boolean");
            return std::nullopt;
        }
        return detail::constant(v.get<bool>());
    }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    // is_number also accepts integers, so 3 loads as 3.0.
    static std::optional<Binder<V>> compile(const nlohmann::json& v, CompileContext& ctx, const std::string& path) {
        if (!v.is_number()) {
            ctx.error(path, "expected a number");
            return std::nullopt;
        }
        return detail::constant(v.get<V>());
    }
};

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    // Goes by how the number was written: the parser stores 2.0 and 1e3 as floating point, so both
    // are refused although their values are whole.
    static std::optional<Binder<V>> compile(const nlohmann::json& v, CompileContext& ctx, const std::string& path) {
        if (!v.is_number_integer()) {
            ctx.error(path, "expected an integer");
            return std::nullopt;
        }
        return detail::constant(v.get<V>());
    }
};

// Enums load from their integer value, or from a name when the enum offers
// `std::optional<E> enumFromName(E*, std::string_view)` next to it.
template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    static std::optional<Binder<V>> compile(const nlohmann::json& v, CompileContext& ctx, const std::string& path) {
        if (v.is_number_integer()) return detail::constant(static_cast<V>(v.get<int>()));
        // Checked per enum type at compile time. The null pointer carries no data; its type picks
        // the right enumFromName overload. For an enum without one, a string falls through to the
        // "expected an integer" error.
        if constexpr (requires(V* p, std::string_view s) { enumFromName(p, s); }) {
            if (v.is_string()) {
                auto e = enumFromName(static_cast<V*>(nullptr), v.get<std::string>());
                if (e) return detail::constant(*e);
                ctx.error(path, "unknown value '" + v.get<std::string>() + "'");
                return std::nullopt;
            }
        }
        ctx.error(path, "expected an integer");
        return std::nullopt;
    }
};

template <>
struct FieldCodec<std::string> {
    static std::optional<Binder<std::string>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                      const std::string& path) {
        if (!v.is_string()) {
            ctx.error(path, "expected a string");
            return std::nullopt;
        }
        return detail::constant(v.get<std::string>());
    }
};

// Shared by the three vector codecs below, which inherit compile. Components may be written as
// integers or as decimals.
template <int N>
struct VecCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    static std::optional<Binder<V>> compile(const nlohmann::json& v, CompileContext& ctx, const std::string& path) {
        // Needs if constexpr: the colour binder writes a vec4, so for N of 2 or 3 this return
        // would not compile.
        if constexpr (N == 4) {
            if (v.is_string()) {
                auto c = detail::parseHexColour(v.get<std::string>());
                if (!c) {
                    ctx.error(path, "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
                    return std::nullopt;
                }
                return detail::constant(*c);
            }
        }
        // A wrong length is reported against the whole array, a wrong element against its own
        // index: [1, "a", 3] fails at path + "/1", and the elements after it are not checked.
        if (!v.is_array() || v.size() != N) {
            ctx.error(path, "expected an array of " + std::to_string(N) + " numbers");
            return std::nullopt;
        }
        V out{};
        for (int i = 0; i < N; ++i) {
            if (!v[static_cast<size_t>(i)].is_number()) {
                ctx.error(path + "/" + std::to_string(i), "expected a number");
                return std::nullopt;
            }
            out[i] = v[static_cast<size_t>(i)].get<float>();
        }
        return detail::constant(out);
    }
};
template <>
struct FieldCodec<glm::vec2> : VecCodec<2> {};
template <>
struct FieldCodec<glm::vec3> : VecCodec<3> {};
template <>
struct FieldCodec<glm::vec4> : VecCodec<4> {};

// Rotations: three Euler angles in degrees, or a quaternion [x, y, z, w].
template <>
struct FieldCodec<glm::quat> {
    // The array length picks the form: three numbers are angles, four a quaternion.
    static std::optional<Binder<glm::quat>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                    const std::string& path) {
        if (v.is_array() && v.size() == 3) {
            // Lets the vector codec do the checking, then runs its binder at once on a local to
            // get the numbers out. This works because that binder is a constant and does not read
            // the empty links.
            auto e = VecCodec<3>::compile(v, ctx, path);
            if (!e) return std::nullopt;
            glm::vec3 deg{};
            (*e)(deg, InstanceLinks{{}});
            return detail::constant(Transform::fromEuler(deg));
        }
        if (v.is_array() && v.size() == 4) {
            auto q = VecCodec<4>::compile(v, ctx, path);
            if (!q) return std::nullopt;
            glm::vec4 raw{};
            (*q)(raw, InstanceLinks{{}});
            // The file puts w last but the GLM constructor takes it first: [0, 0, 0, 1] becomes
            // quat(1, 0, 0, 0), the identity. Normalising lets the file give any length, so [0, 0,
            // 0, 2] is the same rotation; GLM turns four zeros into the identity.
            return detail::constant(glm::normalize(glm::quat(raw.w, raw.x, raw.y, raw.z)));
        }
        ctx.error(path, "expected Euler angles [x, y, z] or a quaternion [x, y, z, w]");
        return std::nullopt;
    }
};

template <class E>
struct FieldCodec<std::vector<E>> {
    // Works for any element type that has a codec, including references and nested lists, since
    // each element is compiled by its own FieldCodec.
    static std::optional<Binder<std::vector<E>>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                         const std::string& path) {
        if (!v.is_array()) {
            ctx.error(path, "expected an array");
            return std::nullopt;
        }
        std::vector<Binder<E>> items;
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) {
            auto b = FieldCodec<E>::compile(v[i], ctx, path + "/" + std::to_string(i));
            if (!b) {
                // Goes on after a bad element so that the others are reported too, but a single
                // failure still refuses the whole list.
                ok = false;
                continue;
            }
            items.push_back(std::move(*b));
        }
        if (!ok) return std::nullopt;
        return Binder<std::vector<E>>([items = std::move(items)](std::vector<E>& out, const InstanceLinks& links) {
            // Replaces what the component's constructor put there rather than adding to it: a
            // default of [1, 2, 3] with [7] in the file ends as [7], and an empty array empties
            // the field. Resizing from zero means each binder writes into a fresh element.
            out.clear();
            out.resize(items.size());
            for (size_t i = 0; i < items.size(); ++i) items[i](out[i], links);
        });
    }
};

// References to objects and components of the same file: "@id" (or "@name"),
// null for none. A component reference takes the first component of that
// type on the named object.
template <class C>
struct FieldCodec<Ref<C>> {
    // Resolves the text to an index once, at load. The pointer is looked up in the links at each
    // build, so every instance refers to objects of its own tree.
    static std::optional<Binder<Ref<C>>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                 const std::string& path) {
        if (v.is_null()) return Binder<Ref<C>>([](Ref<C>& out, const InstanceLinks&) { out.reset(); });
        if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>()[0] != '@') {
            ctx.error(path, "expected a reference \"@id\" or null");
            return std::nullopt;
        }
        const std::string ref = v.get<std::string>().substr(1);
        // Needs a context that already knows all objects of the file, which is why
        // Blueprint::compile handles fields after its walk. The base CompileContext resolves
        // nothing, so with it any "@" reference is an error.
        const auto index = ctx.resolveObject(ref);
        if (!index) {
            ctx.error(path, "dangling reference '@" + ref + "': no such object in this file");
            return std::nullopt;
        }
        const int idx = *index;
        if constexpr (std::is_same_v<C, SceneObject>) {
            return Binder<Ref<C>>([idx](Ref<C>& out, const InstanceLinks& links) {
                out = Ref<C>(links.objects[static_cast<size_t>(idx)]);
            });
        } else {
            // The cast on a prototype tests inheritance, not equality, so a Ref to a base class
            // accepts an object that has a derived component. Checking here reports a missing
            // component at load instead of leaving the reference empty at build.
            bool found = false;
            for (const ComponentType* t : ctx.componentTypesOf(idx))
                if (dynamic_cast<const C*>(&t->prototype())) found = true;
            if (!found) {
                ctx.error(path, "dangling reference '@" + ref + "': that object has no component of the field's type");
                return std::nullopt;
            }
            // getComponent runs at build time, so the target must have its components attached
            // before any setter is called.
            return Binder<Ref<C>>([idx](Ref<C>& out, const InstanceLinks& links) {
                out = Ref<C>(links.objects[static_cast<size_t>(idx)]->template getComponent<C>());
            });
        }
    }
};

template <>
struct FieldCodec<Template> {
    // The name is looked up now and not at build, so the template must be known to the engine
    // before a file that uses it is compiled. Null gives an empty Template.
    static std::optional<Binder<Template>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                   const std::string& path) {
        if (v.is_null()) return detail::constant(Template{});
        if (!v.is_string()) {
            ctx.error(path, "expected a template name");
            return std::nullopt;
        }
        auto t = detail::findTemplate(ctx.engine(), v.get<std::string>());
        if (!t) {
            ctx.error(path, "unknown template '" + v.get<std::string>() + "'");
            return std::nullopt;
        }
        return detail::constant(*t);
    }
};

// Shared assets by name (materials, clips, sprites).
template <class A>
struct FieldCodec<std::shared_ptr<A>> {
    // The asset must already be loaded under this name. The binder holds a shared_ptr, so the
    // asset lives at least as long as the compiled blueprint, and the instances share it instead
    // of getting copies. Null clears the field.
    static std::optional<Binder<std::shared_ptr<A>>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                             const std::string& path) {
        if (v.is_null()) return detail::constant(std::shared_ptr<A>());
        if (!v.is_string()) {
            ctx.error(path, "expected an asset name");
            return std::nullopt;
        }
        auto asset = ctx.engine().assets().template find<A>(v.get<std::string>());
        if (!asset) {
            ctx.error(path, "unknown asset '" + v.get<std::string>() + "'");
            return std::nullopt;
        }
        return detail::constant(asset);
    }
};

}  // namespace wobble
