// The retained widget layer: a tree of panels (with group opacity), texts, images, bars,
// buttons, toggles, sliders, drop-downs and scroll views, laid out by anchors and
// layout groups, hit by pointer events and walked by keyboard focus. It runs without a
// window: the game's screens are built and driven from tests and the command channel,
// and the window only draws what Draw() lists.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/window/UiDrawList.hpp"

namespace ui {

using engine::UiColor;
using engine::UiRect;
using engine::UiTextAlign;

enum class WidgetKind { Panel, Text, Image, Bar, Button, Toggle, Slider, Dropdown, ScrollView };
std::string_view KindName(WidgetKind kind);

// How a panel places its children; None leaves them to their anchors.
enum class LayoutKind { None, Vertical, Horizontal, Grid };

struct Vec2 {
    float x = 0, y = 0;
};

class Canvas;

class Widget {
  public:
    Widget(std::string name, WidgetKind kind);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    const std::string& name() const { return name_; }
    WidgetKind kind() const { return kind_; }
    Widget* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

    // ---- tree -------------------------------------------------------------------------
    Widget& Add(std::unique_ptr<Widget> child);
    Widget& Add(std::string name, WidgetKind kind);
    // Removes and frees every child.
    void ClearChildren();
    // A descendant by a path of names ("menu/newGame"); nullptr when there is none.
    Widget* Find(std::string_view path);
    // Path from the canvas root ("pauseGame/slots/slot2").
    std::string Path() const;
    bool IsDescendantOf(const Widget& other) const;

    // ---- placement: rect = parent rect × anchors + offsets (pixels of the design size) ---
    Widget& Anchor(float minX, float minY, float maxX, float maxY);
    Widget& Offsets(float left, float top, float right, float bottom);
    // Fixed size at a point of the parent (anchor point, pivot of the widget at it).
    Widget& Place(float anchorX, float anchorY, float x, float y, float w, float h, float pivotX = 0.5f,
                  float pivotY = 0.5f);
    Widget& Stretch(float inset = 0);
    // The size a layout group gives it.
    Widget& Size(float w, float h);
    Widget& Layout(LayoutKind kind, float spacing = 8, float padding = 8);
    Widget& Cell(float w, float h);  // grid cells

    // ---- look ---------------------------------------------------------------------------
    Widget& Color(UiColor c);
    Widget& TextColor(UiColor c);
    Widget& Font(float size, UiTextAlign align = UiTextAlign::Left);
    Widget& Text(std::string text);
    // A text from the localisation tables, fetched again when the language changes.
    Widget& Key(std::string key);
    // Every keyed text of this widget and below, in the current language.
    void Relocalize();
    Widget& Icon(std::string iconName);

    // ---- state --------------------------------------------------------------------------
    bool active = true;        // own flag; shown only when every ancestor is active too
    bool interactable = true;  // buttons, toggles, sliders, drop-downs
    float alpha = 1;           // group opacity of this widget and everything under it
    bool modal = false;        // while shown, nothing outside it takes pointer or clicks
    bool blocksPointer = false;  // a panel that swallows the pointer over its area
    bool clip = false;         // children are cut to its rect (scroll views always are)

    std::string text;
    std::string textKey;
    std::string icon;
    UiColor color{0, 0, 0, 0};
    UiColor textColor{1, 1, 1, 1};
    float fontSize = 20;
    UiTextAlign align = UiTextAlign::Left;
    // Bars and images: the filled part 0..1 (horizontal scale of a bar, fill amount).
    float fill = 1;
    UiColor fillColor{0.8f, 0.2f, 0.2f, 1};
    // Toggles (0 or 1), sliders (min..max), drop-downs (index).
    float value = 0;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    std::vector<std::string> options;  // drop-down entries (already localised)
    bool expanded = false;             // drop-down list open
    // Scroll views: offset of the content (pixels, 0 = top) and its height.
    float scroll = 0;
    float contentHeight = 0;

    std::function<void()> onClick;
    std::function<void(float)> onValueChanged;

    bool ActiveInHierarchy() const;
    float EffectiveAlpha() const;
    // Shown, interactable up the tree and not faded out.
    bool Reachable() const;
    const UiRect& rect() const { return rect_; }

    // Sets the value as the player would (clamped, rounded, options checked) and raises
    // onValueChanged when it changed. False for a value the widget cannot take.
    bool SetValueFromUser(float v);
    // Sets the value without raising the event (showing the stored option).
    void SetValueSilently(float v);
    // The normalised scroll position (0 top .. 1 bottom).
    float ScrollNormalized() const;
    void ScrollTo(float normalized);

  private:
    friend class Canvas;
    void LayoutTree(const UiRect& parentRect, float scale);
    void DrawTree(engine::UiDrawList& out, float parentAlpha, float scale) const;

    std::string name_;
    WidgetKind kind_;
    Widget* parent_ = nullptr;
    std::vector<std::unique_ptr<Widget>> children_;
    Vec2 anchorMin_{0, 0}, anchorMax_{1, 1};
    Vec2 offsetMin_{0, 0}, offsetMax_{0, 0};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 layoutSize_{0, 0};
    LayoutKind layout_ = LayoutKind::None;
    float spacing_ = 8, padding_ = 8;
    Vec2 cell_{96, 96};
    UiRect rect_;
};

// The root of one interface: the design size (1280 × 720 scaled to the screen), the
// layout pass, pointer and keyboard events, drawing and the JSON view of what is shown.
class Canvas {
  public:
    static constexpr float kDesignWidth = 1280, kDesignHeight = 720;

    Canvas();
    Widget& root() { return root_; }
    const Widget& root() const { return root_; }

    void SetScreenSize(float width, float height);
    float width() const { return width_; }
    float height() const { return height_; }
    float scale() const { return scale_; }

    void Layout();
    void Draw(engine::UiDrawList& out);

    // The topmost widget that takes the pointer at the point, or nullptr.
    Widget* HitTest(float x, float y);
    // Pointer events in screen pixels; true when a widget took the event.
    bool PointerDown(float x, float y);
    bool PointerMove(float x, float y);
    bool PointerUp(float x, float y);
    bool Wheel(float x, float y, float delta);

    // A press of the widget as a click at its place would give; empty when it happened,
    // else why not ("not shown", "disabled", "blocked by ...").
    std::string Click(Widget& widget);
    // The value as the player would set it; empty when done, else why not.
    std::string SetWidgetValue(Widget& widget, const std::string& value);
    // The modal (or pointer blocker) that keeps `widget` from the pointer, or nullptr.
    const Widget* BlockerOf(const Widget& widget) const;

    // Keyboard: moves the focus to the next or previous reachable control under `scope`
    // and presses the focused one.
    void FocusNext(Widget& scope, int direction);
    Widget* focused();
    std::string PressFocused();
    void ClearFocus() { focused_.clear(); }

    // {name, kind, text, enabled, value, children} of a shown widget and what it holds.
    static nlohmann::json Tree(const Widget& widget);

  private:
    void CollectModals(Widget& w, std::vector<Widget*>& out);
    Widget* HitTestIn(Widget& w, float x, float y, const Widget* modal);
    Widget root_;
    float width_ = kDesignWidth, height_ = kDesignHeight, scale_ = 1;
    // Paths rather than pointers: screens rebuild their lists between events.
    std::string pressed_, dragging_, focused_;
};

}  // namespace ui
