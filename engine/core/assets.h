#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace wobble {

// Shared, named things that scene data refers to by name: physics
// materials, audio clips, sprites, materials. One instance per name, so a
// change made at run time (a material's friction) is seen by every user.
class Assets {
public:
    template <class T>
    void add(std::string name, std::shared_ptr<T> asset) {
        map_[Key{std::type_index(typeid(T)), std::move(name)}] = std::move(asset);
    }
    template <class T>
    std::shared_ptr<T> find(std::string_view name) const {
        auto it = map_.find(Key{std::type_index(typeid(T)), std::string(name)});
        return it == map_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }
    template <class T>
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [k, v] : map_)
            if (k.type == std::type_index(typeid(T))) out.push_back(k.name);
        return out;
    }

private:
    struct Key {
        std::type_index type;
        std::string name;
        bool operator<(const Key& o) const { return type != o.type ? type < o.type : name < o.name; }
    };
    std::map<Key, std::shared_ptr<void>> map_;
};

}  // namespace wobble
