/*
 * Flattens JSON object trees into a list of checked specs, then builds live objects from that
 * list. walk goes down the tree, appending one spec per object and queuing the fields of its
 * components. compile turns the queued fields into setters once the ids, names and component types
 * of the whole tree are known. build creates detached objects, parents and poses them, runs the
 * setters, and then hands everything to the scene. An object keeps one index throughout, in the
 * specs, in the context's type lists and in the built vectors, so these must stay in step.
 */
#include "engine/scene/blueprint.h"

#include <map>

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace wobble {

namespace {

using nlohmann::json;

// Resolves "@id" and "@name" inside one file.
class FileContext : public CompileContext {
public:
    using CompileContext::CompileContext;

    // An id wins over a name. A name resolves when exactly one object has it: with two objects
    // called "Lamp", "@Lamp" gives nullopt, just like an unknown name. The caller has already
    // removed the '@'.
    std::optional<int> resolveObject(std::string_view ref) const override {
        if (auto it = ids.find(std::string(ref)); it != ids.end()) return it->second;
        if (names.count(std::string(ref)) == 1) return names.find(std::string(ref))->second;
        return std::nullopt;
    }
    const std::vector<const ComponentType*>& componentTypesOf(int object) const override {
        return types.at(static_cast<size_t>(object));
    }

    std::map<std::string, int> ids;
    std::multimap<std::string, int> names;
    // Has one entry per object, at the same index as its spec, listing component types in
    // attachment order.
    std::vector<std::vector<const ComponentType*>> types;
};

// Locates a component by indexes because the spec list may still reallocate while the walk goes
// on. The fields pointer is borrowed, not owned, and may be null.
struct PendingComponent {
    int object;
    size_t index;
    const json* fields;
    std::string path;
};


// Visits depth first, parent before children. A root with children A and C, where A has a child B,
// gives the order root, A, B, C with parents -1, 0, 1, 0. build relies on a parent having the
// lower index.
void walk(const json& node, const std::string& path, int parent, FileContext& ctx,
          std::vector<Blueprint::ObjectSpec>& out, std::vector<PendingComponent>& pending) {
    const JsonReader r(ctx);
    if (!r.object(node, path)) return;
    r.knownKeys(node, path, {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children"});

    // Takes the slot before any child is visited and grows the type list with it, so both share
    // this index.
    const int index = static_cast<int>(out.size());
    out.emplace_back();
    ctx.types.emplace_back();
    Blueprint::ObjectSpec spec;
    spec.parent = parent;
    spec.name = "Object";
    r.optional(node, "name", path, spec.name);
    r.optional(node, "tag", path, spec.tag);
    std::string id;
    // emplace leaves an existing entry alone, so the first object keeps a duplicated id. An empty
    // id counts as having none.
    if (r.optional(node, "id", path, id) && !id.empty() && !ctx.ids.emplace(id, index).second)
        ctx.error(path + "/id", "duplicate id '" + id + "'");
    // The default name is registered too, so "@Object" is ambiguous once two objects have no name
    // of their own.
    ctx.names.emplace(spec.name, index);
    r.optional(node, "active", path, spec.active);
    // Pose binders hold constants and ignore the links, so an empty set is enough to run them
    // right away.
    const InstanceLinks none{{}};
    if (node.contains("position"))
        if (auto b = FieldCodec<glm::vec3>::compile(node["position"], ctx, path + "/position")) (*b)(spec.position, none);
    if (node.contains("rotation"))
        if (auto b = FieldCodec<glm::quat>::compile(node["rotation"], ctx, path + "/rotation")) (*b)(spec.rotation, none);
    if (node.contains("scale")) {
        // A single number scales uniformly: 2 becomes (2, 2, 2).
        if (node["scale"].is_number()) spec.scale = glm::vec3(node["scale"].get<float>());
        else if (auto b = FieldCodec<glm::vec3>::compile(node["scale"], ctx, path + "/scale")) (*b)(spec.scale, none);
    }

    if (node.contains("components")) {
        const json& comps = node["components"];
        if (!comps.is_array()) {
            ctx.error(path + "/components", "expected an array");
        } else {
            for (size_t i = 0; i < comps.size(); ++i) {
                const std::string cpath = path + "/components/" + std::to_string(i);
                const json& c = comps[i];
                if (!r.object(c, cpath)) continue;
                r.knownKeys(c, cpath, {"type", "enabled", "fields"});
                if (!c.contains("type") || !c["type"].is_string()) {
                    ctx.error(cpath + "/type", "expected a component type name");
                    continue;
                }
                const std::string typeName = c["type"].get<std::string>();
                const ComponentType* type = ComponentRegistry::global().findByName(typeName);
                if (!type) {
                    ctx.error(cpath + "/type", "unknown component type '" + typeName + "'");
                    continue;
                }
                Blueprint::ComponentSpec cs;
                cs.type = type;
                r.optional(c, "enabled", cpath, cs.enabled);
                const json* fields = r.objectAt(c, "fields", cpath, false);
                // Must come before the push_back below, as size() is then the index the new
                // component will get. The index can differ from i: if entry 0 was refused, entry 1
                // is stored at index 0 but keeps "/components/1" in its path.
                pending.push_back({index, spec.components.size(), fields, cpath + "/fields"});
                spec.components.push_back(std::move(cs));
                ctx.types[static_cast<size_t>(index)].push_back(type);
            }
        }
    }
    // Stored by index, not through a reference held from above, because visiting the children
    // appends to out and may move its elements.
    out[static_cast<size_t>(index)] = std::move(spec);

    if (node.contains("children")) {
        const json& children = node["children"];
        if (!children.is_array()) {
            ctx.error(path + "/children", "expected an array");
            return;
        }
        for (size_t i = 0; i < children.size(); ++i)
            walk(children[i], path + "/children/" + std::to_string(i), index, ctx, out, pending);
    }
}

}  // namespace

// Uses a context of its own, so references resolve among these objects alone, and errors already
// in base do not make this compile fail.
std::unique_ptr<Blueprint> Blueprint::compile(const json& objects, CompileContext& base, const std::string& path) {
    FileContext ctx(base.engine(), base.file());
    auto bp = std::make_unique<Blueprint>();
    bp->file_ = base.file();
    std::vector<PendingComponent> pending;
    if (objects.is_array()) {
        for (size_t i = 0; i < objects.size(); ++i)
            walk(objects[i], path + "/" + std::to_string(i), -1, ctx, bp->objects_, pending);
    } else {
        walk(objects, path, -1, ctx, bp->objects_, pending);
    }
    // Fields second: references may point at objects later in the file.
    for (const auto& p : pending) {
        if (!p.fields) continue;
        auto& cs = bp->objects_[static_cast<size_t>(p.object)].components[p.index];
        // nlohmann::json keeps object keys sorted, so setters are stored, and later run, in
        // alphabetical order of field name, not in the order written in the file.
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            const std::string& key = it.key();
            const std::string fieldPath = p.path + "/" + key;
            const FieldInfo* field = cs.type->findField(key);
            if (!field) {
                ctx.error(fieldPath, "unknown field '" + key + "' of " + cs.type->name);
                continue;
            }
            // A field that fails adds no setter and the loop goes on, so one pass can report
            // errors in several fields.
            if (auto setter = field->compile(*it, ctx, fieldPath)) cs.setters.push_back(std::move(*setter));
        }
    }
    for (const auto& e : ctx.errors()) base.addFormatted(e);
    if (!ctx.ok()) return nullptr;
    return bp;
}

std::vector<SceneObject*> Blueprint::build(Scene& scene, const glm::vec3* rootPosition,
                                           const glm::quat* rootRotation) const {
    std::vector<std::unique_ptr<SceneObject>> made;
    std::vector<SceneObject*> ptrs;
    made.reserve(objects_.size());
    ptrs.reserve(objects_.size());
    // How many children each object gets, so that each list of children and
    // of components is made once at its full size rather than grown.
    std::vector<uint32_t> childCounts(objects_.size(), 0);
    // For parents -1, 0, 1, 0 the counts are 2, 1, 0, 0.
    for (const ObjectSpec& spec : objects_)
        if (spec.parent >= 0) ++childCounts[static_cast<size_t>(spec.parent)];
    for (size_t i = 0; i < objects_.size(); ++i) {
        const ObjectSpec& spec = objects_[i];
        auto o = scene.makeDetached(spec.name);
        o->setTag(spec.tag);
        o->setActive(spec.active);
        Transform& t = o->transform();
        if (childCounts[i] > 1) t.reserveChildren(childCounts[i]);
        // The parent was made in an earlier turn of this loop. The pose set next is local, so it
        // is relative to this parent.
        if (spec.parent >= 0) t.setParent(&made[static_cast<size_t>(spec.parent)]->transform(), false);
        t.setLocalPosition(spec.position);
        t.setLocalRotation(spec.rotation);
        t.setLocalScale(spec.scale);
        if (spec.components.size() > 1) o->reserveComponents(spec.components.size());
        for (const ComponentSpec& cs : spec.components) {
            auto c = cs.type->create();
            c->setEnabled(cs.enabled);
            o->attach(std::move(c), cs.type->name);
        }
        // Moving the unique_ptr leaves the object where it is, so this pointer stays valid after
        // ownership passes on.
        ptrs.push_back(o.get());
        made.push_back(std::move(o));
    }
    if (!made.empty()) {
        // Replaces the pose from the file for the first object; a null pointer keeps the file's
        // value.
        if (rootPosition) made[0]->transform().setLocalPosition(*rootPosition);
        if (rootRotation) made[0]->transform().setLocalRotation(*rootRotation);
    }
    // Setters wait until every object has its components, because a reference may point at an
    // object later in the list.
    const InstanceLinks links{ptrs};
    for (size_t i = 0; i < objects_.size(); ++i) {
        // Relies on components() listing them in the order they were attached, so that comps[k]
        // belongs to spec k.
        const auto& comps = made[i]->components();
        for (size_t k = 0; k < objects_[i].components.size(); ++k)
            for (const auto& set : objects_[i].components[k].setters) set(*comps[k], links);
    }
    // Ownership goes to the scene before the objects are brought to life, by which time their
    // fields are set.
    scene.adopt(std::move(made));
    scene.bringToLife(ptrs);
    return ptrs;
}

std::vector<SceneObject*> Blueprint::instantiate(Scene& scene) const { return build(scene, nullptr, nullptr); }

// The pose and the returned Ref concern the first object. A blueprint without objects gives an
// empty Ref.
Ref<SceneObject> Blueprint::instantiateRoot(Scene& scene, glm::vec3 position, glm::quat rotation) const {
    auto objs = build(scene, &position, &rotation);
    return objs.empty() ? Ref<SceneObject>() : Ref<SceneObject>(objs.front());
}

}  // namespace wobble
