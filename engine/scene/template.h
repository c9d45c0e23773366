#pragma once

#include <memory>
#include <string>

namespace wobble {

class Blueprint;

// A named stored object tree. The slot exists as soon as its name is known,
// so templates may refer to each other in any order.
struct TemplateSlot {
    std::string name;
    std::unique_ptr<Blueprint> blueprint;
    ~TemplateSlot();
};

struct Template {
    std::shared_ptr<TemplateSlot> slot;

    const Blueprint* get() const { return slot ? slot->blueprint.get() : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    const std::string& name() const;
    bool operator==(const Template& o) const { return slot == o.slot; }
};

}  // namespace wobble
