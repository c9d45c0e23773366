/*
 * Places widgets in screen pixels, lists them in drawing order and turns pointer input into button
 * clicks. Rectangles are worked out on demand by walking up the transform parents to the nearest
 * element or canvas, so a changed field shows in the next query. Hit testing runs backwards
 * through the drawing order with the same rectangles, so the element drawn last wins. EventSystem
 * follows one pointer from press to release, and a release over the pressed button runs its bound
 * operations, then its listeners.
 */
#include "engine/present/ui.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/present/font_atlas.h"
#include "engine/scene/registry.h"

namespace wobble {

// Falls back to 1 for a non-positive size, since the logarithms need positive ratios. A 540 x 1170
// screen against a 1080 x 2340 reference gives -1 for both logs, so the scale is 0.5 at any match
// value.
float Canvas::scaleFactor() const {
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen_.x <= 0.0f || screen_.y <= 0.0f)
        return 1.0f;
    // Blending the two ratios in log space keeps the scale symmetric: a
    // screen twice as wide and half as tall as the reference keeps scale 1
    // at an even match.
    const float logW = std::log2(screen_.x / referenceResolution.x);
    const float logH = std::log2(screen_.y / referenceResolution.y);
    const float blended = std::exp2(glm::mix(logW, logH, glm::clamp(matchWidthOrHeight, 0.0f, 1.0f)));
    if (!fitInside) return blended;
    // The smaller ratio is the cap. A 2340 x 1080 screen against a 1080 x 2340 reference blends to
    // 1 at an even match, but only 1080 / 2340, about 0.46, fits the height.
    return std::min(blended, std::exp2(std::min(logW, logH)));
}

void Canvas::describe(Fields<Canvas>& f) {
    f.field("referenceResolution", &Canvas::referenceResolution);
    f.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    f.field("fitInside", &Canvas::fitInside);
    f.field("sortOrder", &Canvas::sortOrder);
}

// Walks up to the first ancestor with a canvas or an element and takes its rectangle and scale as
// the parent's. An element gets its own by the same recursion, so its result already covers
// everything above it and the walk can stop there.
void UIElement::layout(glm::vec4& rect, glm::vec2& scale) const {
    glm::vec2 chain = glm::vec2(transform().localScale());
    // Used when no ancestor has a canvas or an element.
    glm::vec4 parentRect{0.0f, 0.0f, 540.0f, 1170.0f};
    glm::vec2 parentScale{1.0f};
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        const SceneObject& o = t->object();
        // The canvas is tested before the element, so an object with both acts as a root. Its
        // transform scale is not multiplied in.
        if (const auto* c = o.getComponent<Canvas>()) {
            parentRect = {0.0f, 0.0f, c->screenSize()};
            parentScale = glm::vec2(c->scaleFactor());
            break;
        }
        if (const auto* e = o.getComponent<UIElement>()) {
            e->layout(parentRect, parentScale);
            break;
        }
        // A plain grouping object between two elements still scales.
        chain *= glm::vec2(t->localScale());
    }
    scale = parentScale * chain;
    // In a 540 x 1170 parent at the origin, an anchor of (0.5, 0.5) gives (270, 585).
    const glm::vec2 anchorPoint = glm::vec2(parentRect) + anchor * glm::vec2(parentRect.z, parentRect.w);
    // A stretched element keeps the parent's exact size; anchor, pivot, size and its own scale
    // don't affect the rectangle. The scale is still set, because children and pixelScale() use
    // it.
    if (stretch) {
        rect = {glm::vec2(parentRect) + position * parentScale, parentRect.z, parentRect.w};
        return;
    }
    const glm::vec2 wh = size * scale;
    // The offset uses the parent's scale, not the element's own, so scaling an element grows it
    // about its pivot without moving the pivot. With scale 0.5, a width of 100 and pivot 0.5 at x
    // = 270, the rectangle starts at 245 and is 50 wide.
    const glm::vec2 pivotPoint = anchorPoint + position * parentScale;
    rect = {pivotPoint - pivot * wh, wh};
}

glm::vec4 UIElement::screenRect() const {
    glm::vec4 rect;
    glm::vec2 scale;
    layout(rect, scale);
    return rect;
}

glm::vec2 UIElement::pixelScale() const {
    glm::vec4 rect;
    glm::vec2 scale;
    layout(rect, scale);
    return scale;
}

// All four edges count as inside, so two touching elements both contain a point on their shared
// edge.
bool UIElement::containsScreenPoint(glm::vec2 p) const {
    const glm::vec4 r = screenRect();
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.z && p.y <= r.y + r.w;
}

// Multiplies the alpha of the elements on this object and on each ancestor: 0.5 inside a 0.5 panel
// gives 0.25. The canvas check follows the multiplication, so elements on the canvas object count
// too, but nothing above it does.
float UIElement::effectiveAlpha() const {
    float a = 1.0f;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        for (const auto* e : t->object().getComponents<UIElement>()) a *= e->alpha;
        if (t->object().getComponent<Canvas>()) break;
    }
    return a;
}

Canvas* UIElement::canvas() const { return object().getComponentInParent<Canvas>(); }

// Returns false for an unknown name. Text, Image and Slider try their own properties first and
// pass the rest here.
bool UIElement::setAnimatedValue(std::string_view property, float value) {
    if (property == "alpha")
        alpha = value;
    else if (property == "position.x")
        position.x = value;
    else if (property == "position.y")
        position.y = value;
    else if (property == "size.x")
        size.x = value;
    else if (property == "size.y")
        size.y = value;
    else
        return false;
    return true;
}

std::vector<Canvas*> canvasesInDrawOrder(const Scene& scene) {
    std::vector<Canvas*> out;
    for (Canvas* c : scene.findComponents<Canvas>())
        if (c->enabled()) out.push_back(c);
    // Canvases with an equal sortOrder fall back to creation order, which keeps drawing and hit
    // testing consistent between frames.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
        return a->object().creationIndex() < b->object().creationIndex();
    });
    return out;
}

namespace {
// Adds an object's own elements before going into its children, so parents are drawn beneath them.
// A disabled element drops out alone, while an inactive child object takes its whole subtree with
// it.
void collectElements(const SceneObject& o, std::vector<UIElement*>& out) {
    for (UIElement* e : o.getComponents<UIElement>())
        if (e->enabled()) out.push_back(e);
    for (const Transform* child : o.transform().children()) {
        const SceneObject& c = child->object();
        if (!c.activeInHierarchy() || c.getComponent<Canvas>()) continue;
        collectElements(c, out);
    }
}

// Bare elements only group others, so elementAt() skips them and a press in their empty area
// reaches what lies below.
bool isGraphic(const UIElement* e) {
    return dynamic_cast<const Image*>(e) || dynamic_cast<const Text*>(e) || dynamic_cast<const Button*>(e) ||
           dynamic_cast<const Slider*>(e);
}
}  // namespace

std::vector<UIElement*> elementsInDrawOrder(const Canvas& canvas) {
    std::vector<UIElement*> out;
    // The recursion checks only children for activity, so the canvas object has to be checked
    // here.
    if (canvas.object().activeInHierarchy()) collectElements(canvas.object(), out);
    return out;
}

// Registers the fields shared by the widgets, so that they have the same names in scene data for
// each type.
template <class T>
static void describeElement(Fields<T>& f) {
    f.field("anchor", &T::anchor);
    f.field("pivot", &T::pivot);
    f.field("position", &T::position);
    f.field("size", &T::size);
    f.field("alpha", &T::alpha);
    f.field("raycastTarget", &T::raycastTarget);
    f.field("stretch", &T::stretch);
}

void UIElement::describe(Fields<UIElement>& f) { describeElement(f); }

// The unnamed pointer only selects the overload by enum type and is not read. Any spelling other
// than the two listed for each value gives nullopt.
std::optional<TextAlign> enumFromName(TextAlign*, std::string_view name) {
    if (name == "left" || name == "Left") return TextAlign::Left;
    if (name == "center" || name == "Center") return TextAlign::Center;
    if (name == "right" || name == "Right") return TextAlign::Right;
    return std::nullopt;
}

// With wrap off, 0 is passed as the wrapping width, while size.x still serves for alignment.
glm::vec2 Text::preferredSize() const {
    const float alignX = align == TextAlign::Left ? 0.0f : align == TextAlign::Right ? 1.0f : 0.5f;
    return FontAtlas::shared().layout(text, fontSize, bold, wrap ? size.x : 0.0f, alignX, size.x).size;
}

bool Text::setAnimatedColor(std::string_view property, glm::vec4 rgba) {
    if (property != "color") return false;
    color = rgba;
    return true;
}

bool Text::setAnimatedValue(std::string_view property, float value) {
    if (property == "fontSize")
        fontSize = value;
    else if (property == "color.a")
        color.w = value;
    else
        return UIElement::setAnimatedValue(property, value);
    return true;
}

void Text::describe(Fields<Text>& f) {
    describeElement(f);
    f.field("text", &Text::text);
    f.field("fontSize", &Text::fontSize);
    f.field("color", &Text::color);
    f.field("align", &Text::align);
    f.field("bold", &Text::bold);
    f.field("shadow", &Text::shadow);
    f.field("wrap", &Text::wrap);
}

bool Image::setAnimatedColor(std::string_view property, glm::vec4 rgba) {
    if (property != "color") return false;
    color = rgba;
    return true;
}

bool Image::setAnimatedValue(std::string_view property, float value) {
    if (property == "fillAmount")
        fillAmount = value;
    else if (property == "cornerRadius")
        cornerRadius = value;
    else if (property == "color.a")
        color.w = value;
    else
        return UIElement::setAnimatedValue(property, value);
    return true;
}

void Image::describe(Fields<Image>& f) {
    describeElement(f);
    f.field("sprite", &Image::sprite);
    f.field("color", &Image::color);
    f.field("cornerRadius", &Image::cornerRadius);
    f.field("fillAmount", &Image::fillAmount);
}

// Resolves the target by reference first and by tag only if that is null, then offers the
// operation to the components in order until one accepts it. A call with neither a target nor an
// operation fails without a log entry.
bool Button::run(const ButtonCall& call) {
    SceneObject* target = call.target.get();
    if (!target && !call.targetTag.empty()) target = scene().findWithTag(call.targetTag);
    if (!target) {
        if (!call.operation.empty())
            log().warning("button '" + object().name() + "': the target of '" + call.operation + "' does not exist");
        return false;
    }
    // Only a call without a component name switches the object itself. With one, "activate" is
    // looked up like any other operation.
    if (call.component.empty() && (call.operation == "activate" || call.operation == "deactivate")) {
        target->setActive(call.operation == "activate");
        return true;
    }
    for (const auto& c : target->components()) {
        if (!call.component.empty() && c->typeName() != call.component) continue;
        if (c->callOperation(call.operation)) return true;
    }
    log().warning("button '" + object().name() + "': no operation '" + call.operation + "' on " +
                  (call.component.empty() ? std::string("any component") : "component '" + call.component + "'") +
                  " of '" + target->name() + "'");
    return false;
}

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    // Becomes null if a call destroys this button, which is checked before members are touched
    // again.
    Ref<Button> self(this);
    // The braces fill ButtonCall by position, so they must follow the order of its declaration.
    if (target || !operation.empty()) run({target, component, operation, targetTag});
    // Each call may have destroyed this button; copy the list first.
    const auto more = calls;
    for (const auto& call : more) {
        if (!self) return;
        run(call);
    }
    if (!self) return;
    // Copied so that a listener may add listeners or destroy the button without upsetting the
    // loop.
    const auto listeners = listeners_;
    for (const auto& fn : listeners) fn();
}

void Button::setPressed(bool pressed) { pressed_ = pressed; }

bool Button::setAnimatedColor(std::string_view property, glm::vec4 rgba) {
    if (property == "color")
        color = rgba;
    else if (property == "labelColor")
        labelColor = rgba;
    else
        return false;
    return true;
}

void Button::onFrame() {
    // Unscaled time: menus are pressed while the game is paused.
    constexpr float kPressedScale = 0.92f;
    constexpr float kRate = 1.6f;  // scale units per second: about 50 ms each way
    // A button that stops being interactable while held eases back to rest.
    const float target = pressed_ && interactable ? kPressedScale : 1.0f;
    const float step = kRate * time().unscaledDeltaTime();
    // min and max stop the step from overshooting. At 60 frames per second a step is about 0.027,
    // so 1 reaches 0.92 in three frames.
    pressScale_ = pressScale_ < target ? std::min(target, pressScale_ + step) : std::max(target, pressScale_ - step);
}

// {"target": "@id", "component": "Type", "operation": "name"} in scene data.
template <>
struct FieldCodec<ButtonCall> {
    // Checks the JSON once and returns a binder that fills in a ButtonCall later, when the
    // instance links are known. Only "operation" is required.
    static std::optional<Binder<ButtonCall>> compile(const nlohmann::json& v, CompileContext& ctx,
                                                     const std::string& path) {
        if (!v.is_object()) {
            ctx.error(path, "expected a call {\"target\", \"component\", \"operation\"}");
            return std::nullopt;
        }
        JsonReader(ctx).knownKeys(v, path, {"target", "component", "operation", "targetTag"});
        std::optional<Binder<Ref<SceneObject>>> target;
        if (v.contains("target")) target = FieldCodec<Ref<SceneObject>>::compile(v["target"], ctx, path + "/target");
        std::optional<Binder<std::string>> component, operation, targetTag;
        if (v.contains("targetTag"))
            targetTag = FieldCodec<std::string>::compile(v["targetTag"], ctx, path + "/targetTag");
        if (v.contains("component"))
            component = FieldCodec<std::string>::compile(v["component"], ctx, path + "/component");
        if (!v.contains("operation")) ctx.error(path + "/operation", "missing: expected an operation name");
        else operation = FieldCodec<std::string>::compile(v["operation"], ctx, path + "/operation");
        // An empty optional means either an absent key or a value that failed to compile; testing
        // v.contains() tells them apart, and only the failure rejects the call.
        if (!operation || (v.contains("target") && !target) || (v.contains("component") && !component) ||
            (v.contains("targetTag") && !targetTag))
            return std::nullopt;
        // Captures by value, since the binder outlives these locals. Absent keys leave the fields
        // of out as they were.
        return Binder<ButtonCall>([target, component, operation, targetTag](ButtonCall& out,
                                                                             const InstanceLinks& links) {
            if (target) (*target)(out.target, links);
            if (targetTag) (*targetTag)(out.targetTag, links);
            if (component) (*component)(out.component, links);
            (*operation)(out.operation, links);
        });
    }
};

void Button::describe(Fields<Button>& f) {
    describeElement(f);
    f.field("interactable", &Button::interactable);
    f.field("label", &Button::label);
    f.field("sprite", &Button::sprite);
    f.field("color", &Button::color);
    f.field("labelColor", &Button::labelColor);
    f.field("fontSize", &Button::fontSize);
    f.field("target", &Button::target);
    f.field("component", &Button::component);
    f.field("operation", &Button::operation);
    f.field("targetTag", &Button::targetTag);
    f.field("calls", &Button::calls);
    // Registered as an operation, so a call from another button can trigger this one.
    f.operation("click", &Button::click);
}

// Orders the limits first, because a clamp needs low <= high. With minValue 10 and maxValue 0, the
// value is held within 0..10.
void Slider::setValue(float v) {
    value = glm::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

// Clamps the current value again: 8 becomes 5 when the maximum drops to 5, and raising the maximum
// later doesn't bring 8 back.
void Slider::setMaxValue(float v) {
    maxValue = v;
    setValue(value);
}

void Slider::setMinValue(float v) {
    minValue = v;
    setValue(value);
}

// Equal limits give 0 instead of a division by zero. Reversed limits work too: from 10 to 0, a
// value of 2 gives -8 / -10 = 0.8.
float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return glm::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// Goes through setValue(), so an animation can't push the value past the limits.
bool Slider::setAnimatedValue(std::string_view property, float v) {
    if (property == "value") {
        setValue(v);
        return true;
    }
    return UIElement::setAnimatedValue(property, v);
}

void Slider::describe(Fields<Slider>& f) {
    describeElement(f);
    f.field("minValue", &Slider::minValue);
    f.field("maxValue", &Slider::maxValue);
    f.field("value", &Slider::value);
    f.field("backColor", &Slider::backColor);
    f.field("fillColor", &Slider::fillColor);
}

// Goes through canvases and their elements from last drawn to first and returns the first match,
// which is the topmost.
UIElement* EventSystem::elementAt(glm::vec2 p) const {
    const auto canvases = canvasesInDrawOrder(scene());
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
        const auto elements = elementsInDrawOrder(**c);
        for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
            UIElement* el = *e;
            // Something faded out entirely cannot be touched.
            if (el->raycastTarget && isGraphic(el) && el->effectiveAlpha() > 0.001f && el->containsScreenPoint(p))
                return el;
        }
    }
    return nullptr;
}

Button* EventSystem::buttonAt(glm::vec2 p) const { return buttonOf(elementAt(p)); }

Button* EventSystem::buttonOf(UIElement* hit) {
    if (!hit) return nullptr;
    // A press on a button's label or icon belongs to the button.
    Button* b = hit->object().getComponentInParent<Button>();
    // A button that can't be used gives null, yet its element was still the hit, so the press
    // doesn't pass to a button beneath it.
    if (!b || !b->interactable || !b->isActiveAndEnabled()) return nullptr;
    return b;
}

void EventSystem::press(glm::vec2 p) {
    // Set even when nothing is hit, so a press begun on empty space and dragged onto a button
    // doesn't press it.
    following_ = true;
    UIElement* hit = elementAt(p);
    overUI_ = hit != nullptr;
    Button* b = buttonOf(hit);
    pressed_ = Ref<Button>(b);
    if (b) b->setPressed(true);
    // Pressing anything but a button clears the selection.
    selected_ = Ref<UIElement>(b);
}

void EventSystem::release(glm::vec2 p, bool canceled) {
    following_ = false;
    touchId_ = -1;
    if (!pressed_) return;
    Button* b = pressed_.get();
    // Cleared before click(), whose calls may destroy the button or load other objects; b is not
    // used after the click.
    pressed_.reset();
    b->setPressed(false);
    // Clicks only if the same button is topmost at the release point, so sliding off before
    // letting go cancels the click.
    if (!canceled && buttonAt(p) == b) b->click();
}

void EventSystem::onFrame() {
    const Input& in = input();
    // Cleared a frame late, so pointerOverUI() stays true during the frame of the release.
    if (!following_) overUI_ = false;
    for (const Touch& t : in.touches()) {
        // Other fingers are ignored until the followed one ends or is canceled.
        if (!following_ && t.phase == TouchPhase::Began) {
            touchId_ = t.fingerId;
            press(t.position);
        } else if (following_ && t.fingerId == touchId_) {
            if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
                release(t.position, t.phase == TouchPhase::Canceled);
            } else if (pressed_) {
                // Dragging off the button shows it at rest, and dragging back shows it pressed
                // again.
                pressed_->setPressed(pressed_->containsScreenPoint(t.position));
            }
        }
    }
    // Skipped while a finger is followed, so a touch and the mouse can't both hold a press.
    if (in.mouseButtonDown(0) && !following_) {
        touchId_ = -1;
        press(in.mousePosition());
    }
    // Runs after the press above, so a mouse press and release within one frame still click.
    if (following_ && touchId_ < 0) {
        if (in.mouseButtonUp(0)) {
            release(in.mousePosition(), false);
        } else if (pressed_) {
            pressed_->setPressed(pressed_->containsScreenPoint(in.mousePosition()));
        }
    }
}

void EventSystem::describe(Fields<EventSystem>&) {}

}  // namespace wobble
