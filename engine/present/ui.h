#pragma once

// UI widgets laid out on a canvas in reference pixels (portrait phone).

#include <functional>
#include <optional>
#include <string_view>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace wobble {

template <class T>
class Fields;

// The root of a UI tree: maps reference pixels onto the window.
class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1080.0f, 2340.0f};
    // 0 = match width, 1 = match height (blended in log space).
    float matchWidthOrHeight = 0.5f;
    // Never scale the reference past what fits the screen both ways. A blend
    // alone lets a portrait layout overflow a landscape window (a desktop or
    // tablet browser): panels run off the top and bottom and their buttons
    // can't be reached.
    bool fitInside = false;
    int32_t sortOrder = 0;

    // Screen size in pixels; set by the front end (and by tests).
    void setScreenSize(glm::vec2 pixels) { screen_ = pixels; }
    glm::vec2 screenSize() const { return screen_; }
    float scaleFactor() const;
    static void describe(Fields<Canvas>& f);

private:
    glm::vec2 screen_{540.0f, 1170.0f};
};

enum class TextAlign { Left, Center, Right };
// Scene data names the alignment "left", "center" or "right".
std::optional<TextAlign> enumFromName(TextAlign*, std::string_view name);

// Base of every widget: a rectangle anchored in its parent rectangle (the
// canvas or another widget). Positions in reference pixels, y up.
class UIElement : public Component {
public:
    glm::vec2 anchor{0.5f, 0.5f};  // point of the parent, 0..1
    glm::vec2 pivot{0.5f, 0.5f};   // point of this rect placed at the anchor
    glm::vec2 position{0.0f};      // offset from the anchor
    glm::vec2 size{100.0f, 100.0f};
    float alpha = 1.0f;            // multiplies children too
    bool raycastTarget = true;
    // Fill the parent rectangle (moved by position) instead of using size:
    // full-screen dims and panels whatever the screen's aspect.
    bool stretch = false;

    // Rectangle in screen pixels (x, y of the lower-left corner, w, h),
    // through the canvas scale and the object's transform scale.
    glm::vec4 screenRect() const;
    bool containsScreenPoint(glm::vec2 p) const;
    // Alpha through the parent chain.
    float effectiveAlpha() const;
    Canvas* canvas() const;
    // Screen pixels per reference pixel for this element (canvas scale times
    // the transform scales down to it).
    glm::vec2 pixelScale() const;

    bool setAnimatedValue(std::string_view property, float value) override;
    // A bare element groups and places its children.
    static void describe(Fields<UIElement>& f);

private:
    void layout(glm::vec4& rect, glm::vec2& scale) const;
};

// Canvases on active objects, in drawing order (sortOrder, then creation).
std::vector<Canvas*> canvasesInDrawOrder(const Scene& scene);
// The active, enabled elements of a canvas in hierarchy order (parents
// before children), the order they are drawn in. Nested canvases are left
// to their own turn.
std::vector<UIElement*> elementsInDrawOrder(const Canvas& canvas);

// A label: lines centred vertically in the rectangle, aligned across it.
class Text : public UIElement {
public:
    std::string text;
    float fontSize = 48.0f;  // reference pixels
    glm::vec4 color{1.0f};
    TextAlign align = TextAlign::Center;
    bool bold = true;
    bool shadow = true;
    // Break lines between words to fit the rectangle's width.
    bool wrap = true;

    // A label lets presses through to what lies under it unless asked.
    Text() { raycastTarget = false; }

    void setText(std::string t) { text = std::move(t); }
    const std::string& getText() const { return text; }
    // The text's extent in reference pixels, wrapped to the rectangle.
    glm::vec2 preferredSize() const;
    bool setAnimatedColor(std::string_view property, glm::vec4 rgba) override;
    bool setAnimatedValue(std::string_view property, float value) override;
    static void describe(Fields<Text>& f);
};

// Sprites: "solid", "rounded" (corner radius in cornerRadius), "circle",
// "ring", "coin", "jelly", "shield", "pause", "play", "heart", "star",
// "magnet", "jetpack", "clock"; procedural, no image files.
class Image : public UIElement {
public:
    std::string sprite = "rounded";
    glm::vec4 color{1.0f};
    float cornerRadius = 24.0f;
    float fillAmount = 1.0f;  // horizontal fill, for bars

    void setSprite(std::string s) { sprite = std::move(s); }
    bool setAnimatedColor(std::string_view property, glm::vec4 rgba) override;
    bool setAnimatedValue(std::string_view property, float value) override;
    static void describe(Fields<Image>& f);
};

// One call a button makes when clicked: a registered operation of a
// component on the target (the first component that has it when `component`
// is empty), or "activate" / "deactivate" of the target object itself, since
// panels are shown and hidden by activation.
struct ButtonCall {
    Ref<class SceneObject> target;
    std::string component;
    std::string operation;
    // Without a target: the active object with this tag at the moment of the
    // click, for objects the scene file cannot name (one created at run time
    // that survives scene loads).
    std::string targetTag;
};

class Button : public UIElement {
public:
    bool interactable = true;
    std::string label;
    std::string sprite = "rounded";
    glm::vec4 color{1.0f, 0.78f, 0.24f, 1.0f};
    glm::vec4 labelColor{1.0f};
    float fontSize = 56.0f;
    // The operation bound in scene data: a registered operation of a
    // component on the target object.
    Ref<class SceneObject> target;
    std::string component;
    std::string operation;
    std::string targetTag;  // as in ButtonCall
    // Further calls, run in order after the one above.
    std::vector<ButtonCall> calls;

    // Code listeners run after the bound operations.
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    // What a tap on the button does (the front end and tests call it).
    void click();
    // 1 = rest, 0.92 while pressed; the press animation reads it.
    float pressScale() const { return pressScale_; }
    void setPressed(bool pressed);
    bool pressed() const { return pressed_; }
    void setInteractable(bool on) { interactable = on; }
    bool setAnimatedColor(std::string_view property, glm::vec4 rgba) override;

    void onFrame() override;
    static void describe(Fields<Button>& f);

private:
    // False when the call could not be made (reported in the log).
    bool run(const ButtonCall& call);
    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
    float pressScale_ = 1.0f;
};

class Slider : public UIElement {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 1.0f;
    glm::vec4 backColor{0.0f, 0.0f, 0.0f, 0.35f};
    glm::vec4 fillColor{1.0f, 0.42f, 0.69f, 1.0f};

    void setValue(float v);
    float getValue() const { return value; }
    void setMaxValue(float v);
    void setMinValue(float v);
    float normalizedValue() const;
    bool setAnimatedValue(std::string_view property, float value) override;
    static void describe(Fields<Slider>& f);
};

// Routes pointer presses to buttons and remembers the selected element.
class EventSystem : public Component {
public:
    Ref<UIElement> selected() const { return selected_; }
    void setSelected(UIElement* e) { selected_ = Ref<UIElement>(e); }

    // The topmost interactable button under a screen point, or null. A
    // visible raycast target drawn over a button (a panel) hides it.
    Button* buttonAt(glm::vec2 screenPoint) const;
    // The interactable button a hit element belongs to (itself or a parent).
    static Button* buttonOf(UIElement* hit);
    // The topmost visible raycast target under a screen point, or null.
    UIElement* elementAt(glm::vec2 screenPoint) const;
    // Reads the frame's input: press on a button, release on it clicks.
    void onFrame() override;
    static void describe(Fields<EventSystem>& f);

    // True from a press that began on a visible UI element until its
    // release (game input may ignore it).
    bool pointerOverUI() const { return overUI_; }

private:
    void press(glm::vec2 p);
    void release(glm::vec2 p, bool canceled);

    Ref<UIElement> selected_;
    Ref<Button> pressed_;
    bool following_ = false;  // a press is held
    int touchId_ = -1;        // the followed finger; -1 follows the mouse
    bool overUI_ = false;
};

}  // namespace wobble
