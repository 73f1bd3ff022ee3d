// Widget tree, layout, drawing, pointer and keyboard events, JSON view.
#include "ui/base/Widget.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui/base/LocalizeAdapter.hpp"

namespace ui {

namespace {

// Drop-down lists that are open are drawn after everything else, over the screen.
thread_local std::vector<std::pair<const Widget*, float>>* openLists = nullptr;

UiColor Faded(UiColor c, float a) {
    c.a *= a;
    return c;
}

// The meaning of `size` depends on the kind: the font size for text, the filled share for a ring
// icon, a length in pixels for rectangles and outlines.
void Push(engine::UiDrawList& out, engine::UiDrawCommand::Kind kind, UiRect r, UiColor c, float size = 0,
          std::string text = {}, UiTextAlign align = UiTextAlign::Left) {
    engine::UiDrawCommand cmd;
    cmd.kind = kind;
    cmd.rect = r;
    cmd.color = c;
    cmd.size = size;
    cmd.text = std::move(text);
    cmd.align = align;
    out.commands.push_back(std::move(cmd));
}

// Controls and scroll views catch the pointer by their kind. Panels, texts, images and bars let it
// through to what lies behind them unless blocksPointer or modal is set.
bool TakesPointer(const Widget& w) {
    switch (w.kind()) {
        case WidgetKind::Button:
        case WidgetKind::Toggle:
        case WidgetKind::Slider:
        case WidgetKind::Dropdown:
        case WidgetKind::ScrollView:
            return true;
        default:
            return w.blocksPointer || w.modal;
    }
}

bool IsControl(const Widget& w) {
    return w.kind() == WidgetKind::Button || w.kind() == WidgetKind::Toggle || w.kind() == WidgetKind::Slider ||
           w.kind() == WidgetKind::Dropdown;
}

// Height of one row of an open drop-down list.
float RowHeight(const Widget& w) {
    return w.rect().h;
}

// Walks parents before children in tree order, which becomes the order of keyboard focus. A hidden
// or fully transparent widget cuts off its whole subtree.
void CollectControls(Widget& w, std::vector<Widget*>& out) {
    if (!w.active || w.alpha <= 0) return;
    if (IsControl(w) && w.Reachable()) out.push_back(&w);
    for (const auto& c : w.children()) CollectControls(*c, out);
}

// Canvas remembers the pressed, dragged and focused widgets as paths, because a handler may
// rebuild the tree and leave a pointer dangling. An empty path stands for no widget.
Widget* FindPath(Widget& root, const std::string& path) {
    if (path.empty()) return nullptr;
    return root.Find(path);
}

}  // namespace

std::string_view KindName(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Panel: return "panel";
        case WidgetKind::Text: return "text";
        case WidgetKind::Image: return "image";
        case WidgetKind::Bar: return "bar";
        case WidgetKind::Button: return "button";
        case WidgetKind::Toggle: return "toggle";
        case WidgetKind::Slider: return "slider";
        case WidgetKind::Dropdown: return "dropdown";
        case WidgetKind::ScrollView: return "scroll";
    }
    return "panel";
}

Widget::Widget(std::string name, WidgetKind kind) : name_(std::move(name)), kind_(kind) {
    if (kind == WidgetKind::ScrollView) clip = true;
    if (kind == WidgetKind::Button) color = {0.20f, 0.22f, 0.27f, 0.92f};
}

Widget::~Widget() = default;

// The child is owned here and points back with a plain pointer. The returned reference stays valid
// when more siblings are added, since the vector moves the owning pointers and not the widgets.
Widget& Widget::Add(std::unique_ptr<Widget> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

Widget& Widget::Add(std::string name, WidgetKind kind) {
    return Add(std::make_unique<Widget>(std::move(name), kind));
}

// Destroys the whole subtree, so references and pointers into it end here.
void Widget::ClearChildren() {
    children_.clear();
}

// Descends one name at a time and takes the first child that matches, without trying later
// siblings of the same name. Empty parts are skipped, so "a//b" equals "a/b", and a path that
// names no child gives null instead of this widget.
Widget* Widget::Find(std::string_view path) {
    Widget* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        // Without a slash the count is npos, which takes the whole rest as the last part.
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        Widget* next = nullptr;
        for (const auto& c : at->children_)
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        at = next;
    }
    return at == this ? nullptr : at;
}

// The root contributes nothing, not even its name, so the result can be handed to Find on the
// root: a child gives "a", its child "a/b". Siblings need distinct names for the path to lead back
// to the same widget.
std::string Widget::Path() const {
    if (!parent_) return {};
    std::string up = parent_->Path();
    return up.empty() ? name_ : up + "/" + name_;
}

// A widget counts as a descendant of itself, which is why a modal does not block itself in
// BlockerOf.
bool Widget::IsDescendantOf(const Widget& other) const {
    for (const Widget* w = this; w; w = w->parent_)
        if (w == &other) return true;
    return false;
}

Widget& Widget::Anchor(float minX, float minY, float maxX, float maxY) {
    anchorMin_ = {minX, minY};
    anchorMax_ = {maxX, maxY};
    return *this;
}

// Right and bottom are insets: they are stored negated, so positive values pull those edges
// inwards from the anchors.
Widget& Widget::Offsets(float left, float top, float right, float bottom) {
    offsetMin_ = {left, top};
    offsetMax_ = {-right, -bottom};
    return *this;
}

// Gives a fixed size around one anchor point. Centred with x and y 0, size 200 by 100 and pivot
// 0.5, the offsets run from (-100, -50) to (100, 50). The size is also kept in layoutSize_, which
// a row or column parent uses in place of the anchors.
Widget& Widget::Place(float anchorX, float anchorY, float x, float y, float w, float h, float pivotX,
                      float pivotY) {
    anchorMin_ = anchorMax_ = {anchorX, anchorY};
    pivot_ = {pivotX, pivotY};
    offsetMin_ = {x - pivotX * w, y - pivotY * h};
    offsetMax_ = {offsetMin_.x + w, offsetMin_.y + h};
    layoutSize_ = {w, h};
    return *this;
}

Widget& Widget::Stretch(float inset) {
    return Anchor(0, 0, 1, 1).Offsets(inset, inset, inset, inset);
}

// Sets just the size that a vertical or horizontal parent reads; anchors and offsets stay as they
// are.
Widget& Widget::Size(float w, float h) {
    layoutSize_ = {w, h};
    return *this;
}

Widget& Widget::Layout(LayoutKind kind, float spacing, float padding) {
    layout_ = kind;
    spacing_ = spacing;
    padding_ = padding;
    return *this;
}

Widget& Widget::Cell(float w, float h) {
    cell_ = {w, h};
    return *this;
}

Widget& Widget::Color(UiColor c) {
    color = c;
    return *this;
}
Widget& Widget::TextColor(UiColor c) {
    textColor = c;
    return *this;
}
Widget& Widget::Font(float size, UiTextAlign a) {
    fontSize = size;
    align = a;
    return *this;
}
Widget& Widget::Text(std::string t) {
    text = std::move(t);
    return *this;
}
// The key is kept beside the looked-up text so that Relocalize can look it up again.
Widget& Widget::Key(std::string key) {
    textKey = std::move(key);
    text = baseLogic::Localize(textKey);
    return *this;
}
void Widget::Relocalize() {
    if (!textKey.empty()) text = baseLogic::Localize(textKey);
    for (const auto& c : children_) c->Relocalize();
}
Widget& Widget::Icon(std::string iconName) {
    icon = std::move(iconName);
    return *this;
}

bool Widget::ActiveInHierarchy() const {
    for (const Widget* w = this; w; w = w->parent_)
        if (!w->active) return false;
    return true;
}

float Widget::EffectiveAlpha() const {
    float a = 1;
    for (const Widget* w = this; w; w = w->parent_) a *= w->alpha;
    return a;
}

// One inactive, non-interactable or transparent ancestor is enough to disable everything below it.
// Modals are not considered here; callers ask BlockerOf for that.
bool Widget::Reachable() const {
    for (const Widget* w = this; w; w = w->parent_)
        if (!w->active || !w->interactable || w->alpha <= 0) return false;
    return true;
}

// Brings the value into the form its kind expects without telling onValueChanged. Infinite and NaN
// input leaves the old value.
void Widget::SetValueSilently(float v) {
    if (!std::isfinite(v)) return;
    if (kind_ == WidgetKind::Toggle) v = v != 0 ? 1.0f : 0.0f;
    if (kind_ == WidgetKind::Slider) {
        v = std::clamp(v, minValue, maxValue);
        if (wholeNumbers) v = std::round(v);
    }
    if (kind_ == WidgetKind::Dropdown) {
        // With no entries, size() - 1 below would wrap around to a huge number.
        if (options.empty()) return;
        v = std::clamp(std::round(v), 0.0f, static_cast<float>(options.size() - 1));
    }
    value = v;
}

// Unlike the silent setter, this refuses a drop-down index that is fractional or outside the list
// instead of correcting it. True means the input was accepted, even when the value stayed the same
// and no callback ran.
bool Widget::SetValueFromUser(float v) {
    if (!std::isfinite(v)) return false;
    if (kind_ == WidgetKind::Dropdown &&
        (v < 0 || v >= static_cast<float>(options.size()) || v != std::floor(v)))
        return false;
    const float before = value;
    SetValueSilently(v);
    if (value != before && onValueChanged) {
        // A copy runs because the handler may replace onValueChanged or destroy this widget; no
        // member is touched after the call.
        auto fn = onValueChanged;
        fn(value);
    }
    return true;
}

// For a scroll view, layoutSize_.y is the visible height that LayoutTree stored, so a layout must
// have run first. Content of 900 in a view of 300 leaves a range of 600, and a scroll of 150 gives
// 0.25. Content that fits gives 0.
float Widget::ScrollNormalized() const {
    const float range = contentHeight - layoutSize_.y;
    return range > 0 ? std::clamp(scroll / range, 0.0f, 1.0f) : 0.0f;
}

void Widget::ScrollTo(float normalized) {
    const float range = std::max(0.0f, contentHeight - layoutSize_.y);
    scroll = std::clamp(normalized, 0.0f, 1.0f) * range;
}

// Turns anchors and offsets into a pixel rectangle, then places the children inside it. Anchors
// are shares of the parent's rectangle, offsets are design units multiplied by the scale. In a
// parent 1000 wide at x 0, anchors 0 to 1 with insets of 10 at scale 2 give an x of 20 and a width
// of 960.
void Widget::LayoutTree(const UiRect& pr, float s) {
    const float left = pr.x + anchorMin_.x * pr.w + offsetMin_.x * s;
    const float top = pr.y + anchorMin_.y * pr.h + offsetMin_.y * s;
    const float right = pr.x + anchorMax_.x * pr.w + offsetMax_.x * s;
    const float bottom = pr.y + anchorMax_.y * pr.h + offsetMax_.y * s;
    rect_ = {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
    // The visible height in design units, needed by the scroll limit below and by ScrollNormalized
    // and ScrollTo.
    if (kind_ == WidgetKind::ScrollView) layoutSize_.y = rect_.h / s;

    UiRect inner = rect_;
    // Only the area handed to the children moves up; the view's own rectangle, which is also its
    // clip, stays in place.
    if (kind_ == WidgetKind::ScrollView) inner.y -= scroll * s;
    if (layout_ == LayoutKind::None) {
        float lowest = 0;
        for (const auto& c : children_) {
            c->LayoutTree(inner, s);
            // Measured from the shifted origin, so the scroll cancels out of the content height.
            // Inactive children are placed but add no height.
            if (c->active) lowest = std::max(lowest, (c->rect_.y + c->rect_.h - inner.y) / s);
        }
        contentHeight = lowest;
    } else {
        // In the automatic layouts inactive children are skipped altogether: they take no room and
        // keep their previous rectangle.
        const float pad = padding_ * s, gap = spacing_ * s;
        float x = inner.x + pad, y = inner.y + pad, rowBottom = y;
        for (const auto& c : children_) {
            if (!c->active) continue;
            UiRect r;
            if (layout_ == LayoutKind::Vertical) {
                // A width of 0 fills the column between the paddings. The height has no such
                // fallback, so a child of a column needs one set.
                const float w = c->layoutSize_.x > 0 ? c->layoutSize_.x * s : inner.w - 2 * pad;
                r = {inner.x + pad, y, w, c->layoutSize_.y * s};
                y += r.h + gap;
                rowBottom = r.y + r.h;
            } else if (layout_ == LayoutKind::Horizontal) {
                // The mirror of the column case: a height of 0 fills the row, and the width must
                // be set.
                const float h = c->layoutSize_.y > 0 ? c->layoutSize_.y * s : inner.h - 2 * pad;
                r = {x, inner.y + pad, c->layoutSize_.x * s, h};
                x += r.w + gap;
                rowBottom = std::max(rowBottom, r.y + r.h);
            } else {
                const float cw = cell_.x * s, ch = cell_.y * s;
                // The first cell of a row stays put even if it is too wide, otherwise it would
                // wrap without end into empty rows. Half a pixel of slack absorbs rounding. With
                // width 320, padding 10, cells of 100 and no gap, cells start at 10, 110 and 210;
                // the third ends exactly at 310 and fits, the fourth wraps.
                if (x > inner.x + pad && x + cw > inner.x + inner.w - pad + 0.5f) {
                    x = inner.x + pad;
                    y = rowBottom + gap;
                }
                r = {x, y, cw, ch};
                x += cw + gap;
                rowBottom = std::max(rowBottom, y + ch);
            }
            c->rect_ = r;
            // Children of a laid-out widget are placed in its rect by their own anchors.
            const UiRect saved = r;
            // The child's own anchors and offsets are set aside while it is laid out as a full
            // stretch of its slot, so the recursive call yields exactly that slot. They are put
            // back afterwards, because the next layout or a different layout kind needs the
            // caller's values.
            const Vec2 amin = c->anchorMin_, amax = c->anchorMax_, omin = c->offsetMin_, omax = c->offsetMax_;
            c->anchorMin_ = {0, 0};
            c->anchorMax_ = {1, 1};
            c->offsetMin_ = c->offsetMax_ = {0, 0};
            c->LayoutTree(saved, s);
            c->anchorMin_ = amin;
            c->anchorMax_ = amax;
            c->offsetMin_ = omin;
            c->offsetMax_ = omax;
        }
        // rowBottom already contains the top padding, so only the bottom one is added. A column
        // with padding 10, spacing 5 and two rows of 40 gives 95 + 10 = 105.
        contentHeight = (rowBottom - inner.y) / s + padding_;
    }
    if (kind_ == WidgetKind::ScrollView) {
        // The scroll can fall out of range when the content shrinks or the view grows. A scroll of
        // 400 with content 500 in a view of 300 is cut to 200, and the children, already placed
        // with the old scroll, have to be placed again.
        const float maxScroll = std::max(0.0f, contentHeight - layoutSize_.y);
        if (scroll > maxScroll || scroll < 0) {
            scroll = std::clamp(scroll, 0.0f, maxScroll);
            LayoutTree(pr, s);  // once more with the scroll in range
        }
    }
}

// Emits the widget before its children and siblings in order, so later widgets lie on top;
// HitTestIn walks backwards to match. Alpha multiplies down the tree, and a nearly transparent
// widget ends its branch before any clip is pushed.
void Widget::DrawTree(engine::UiDrawList& out, float parentAlpha, float s) const {
    if (!active) return;
    const float a = parentAlpha * alpha;
    if (a <= 0.001f) return;
    using K = engine::UiDrawCommand::Kind;
    const float font = fontSize * s;
    const bool dim = !interactable;
    switch (kind_) {
        case WidgetKind::Panel:
        case WidgetKind::ScrollView:
            if (color.a > 0) Push(out, K::Rect, rect_, Faded(color, a), 6 * s);
            if (!text.empty()) Push(out, K::Text, rect_, Faded(textColor, a), font, text, align);
            break;
        case WidgetKind::Image:
            if (color.a > 0) Push(out, K::Rect, rect_, Faded(color, a), 6 * s);
            if (icon == "ring") {
                // A ring gauge: the filled share of the full turn.
                Push(out, K::Icon, rect_, Faded(fillColor, a), std::clamp(fill, 0.0f, 1.0f), icon);
            } else if (!icon.empty()) {
                UiRect r = rect_;
                // A partial fill narrows the rectangle from the right and keeps the left edge.
                if (fill < 1) r.w *= std::clamp(fill, 0.0f, 1.0f);
                Push(out, K::Icon, r, Faded(fillColor, a), 0, icon);
            }
            break;
        case WidgetKind::Text:
            if (color.a > 0) Push(out, K::Rect, rect_, Faded(color, a), 4 * s);
            Push(out, K::Text, rect_, Faded(textColor, a), font, text, align);
            break;
        case WidgetKind::Bar: {
            // A bar with no colour of its own still gets a dark backing, so the empty part remains
            // visible.
            Push(out, K::Rect, rect_, Faded(color.a > 0 ? color : UiColor{0, 0, 0, 0.55f}, a), 3 * s);
            UiRect f = rect_;
            f.w *= std::clamp(fill, 0.0f, 1.0f);
            if (f.w > 0) Push(out, K::Rect, f, Faded(fillColor, a), 3 * s);
            if (!text.empty()) Push(out, K::Text, rect_, Faded(textColor, a), font, text, UiTextAlign::Center);
            break;
        }
        case WidgetKind::Button: {
            UiColor c = color;
            if (dim) c = {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, c.a * 0.7f};
            Push(out, K::Rect, rect_, Faded(c, a), 8 * s);
            UiRect tr = rect_;
            UiTextAlign textAlign = UiTextAlign::Center;
            if (!icon.empty()) {
                // The icon is a centred square unless there is text as well; the two cases below
                // then share the button between both.
                float side = std::min(rect_.w, rect_.h) * 0.78f;
                UiRect ir{rect_.x + (rect_.w - side) / 2, rect_.y + (rect_.h - side) / 2, side, side};
                if (!text.empty() && align == UiTextAlign::Center) {
                    // A tile: the picture above, the name below.
                    side = std::min(rect_.w * 0.8f, rect_.h * 0.68f);
                    ir = {rect_.x + (rect_.w - side) / 2, rect_.y + rect_.h * 0.05f, side, side};
                    tr = {rect_.x + 3 * s, rect_.y + rect_.h * 0.74f, rect_.w - 6 * s, rect_.h * 0.24f};
                } else if (!text.empty()) {
                    // Icon on the left, text on the rest, with 6 units on either side of the icon.
                    // On a 200 by 50 button at scale 1 the icon is 39 wide, the text starts 51
                    // from the left edge and has 149 left.
                    ir = {rect_.x + 6 * s, rect_.y + (rect_.h - side) / 2, side, side};
                    tr.x += side + 12 * s;
                    tr.w -= side + 12 * s;
                    textAlign = UiTextAlign::Left;
                }
                Push(out, K::Icon, ir, Faded(fillColor, a), 0, icon);
            }
            if (!text.empty())
                Push(out, K::Text, tr, Faded(dim ? UiColor{0.6f, 0.6f, 0.6f, 1} : textColor, a), font, text,
                     textAlign);
            break;
        }
        case WidgetKind::Toggle: {
            const float box = std::min(rect_.h, 28 * s);
            // The box sits 4 units from the right edge. The label starts 10 units from the left
            // and gives up the box plus 24: its own 10, the 4 at the edge and a gap of 10.
            UiRect b{rect_.x + rect_.w - box - 4 * s, rect_.y + (rect_.h - box) / 2, box, box};
            Push(out, K::Rect, rect_, Faded({0.12f, 0.13f, 0.16f, 0.8f}, a), 6 * s);
            Push(out, K::Rect, b, Faded({0.9f, 0.9f, 0.9f, 1}, a), 4 * s);
            if (value != 0) {
                UiRect in{b.x + box * 0.2f, b.y + box * 0.2f, box * 0.6f, box * 0.6f};
                Push(out, K::Rect, in, Faded({0.25f, 0.65f, 0.3f, 1}, a), 3 * s);
            }
            UiRect tr{rect_.x + 10 * s, rect_.y, rect_.w - box - 24 * s, rect_.h};
            Push(out, K::Text, tr, Faded(textColor, a), font, text, UiTextAlign::Left);
            break;
        }
        case WidgetKind::Slider: {
            Push(out, K::Rect, rect_, Faded({0.12f, 0.13f, 0.16f, 0.8f}, a), 6 * s);
            // The track starts at half the width and covers 45% of it. SliderFromPointer repeats
            // these numbers to turn a pointer position into a value, so change both together or
            // the knob will not follow the pointer.
            const float trackX = rect_.x + rect_.w * 0.5f, trackW = rect_.w * 0.45f;
            UiRect track{trackX, rect_.y + rect_.h / 2 - 3 * s, trackW, 6 * s};
            Push(out, K::Rect, track, Faded({0.45f, 0.45f, 0.5f, 1}, a), 3 * s);
            // Equal limits would divide by zero, so the knob then rests at the start. With limits
            // 0 to 10 and value 4 on a slider 400 wide, the track is 180 long, 72 of it is filled
            // and the knob is centred at 272 from the left edge.
            const float t = maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0;
            UiRect filled = track;
            filled.w *= t;
            Push(out, K::Rect, filled, Faded(fillColor, a), 3 * s);
            const float k = 16 * s;
            UiRect knob{trackX + trackW * t - k / 2, rect_.y + rect_.h / 2 - k / 2, k, k};
            Push(out, K::Rect, knob, Faded({0.95f, 0.95f, 0.95f, 1}, a), k / 2);
            UiRect tr{rect_.x + 10 * s, rect_.y, rect_.w * 0.5f - 14 * s, rect_.h};
            Push(out, K::Text, tr, Faded(textColor, a), font, text, UiTextAlign::Left);
            break;
        }
        case WidgetKind::Dropdown: {
            Push(out, K::Rect, rect_, Faded({0.12f, 0.13f, 0.16f, 0.8f}, a), 6 * s);
            UiRect box{rect_.x + rect_.w * 0.5f, rect_.y + 3 * s, rect_.w * 0.5f - 4 * s, rect_.h - 6 * s};
            Push(out, K::Rect, box, Faded({0.25f, 0.27f, 0.33f, 1}, a), 4 * s);
            const auto i = static_cast<std::size_t>(value);
            // An index past the options, as with an empty list, shows a blank entry.
            const std::string shown = i < options.size() ? options[i] : std::string();
            UiRect inBox{box.x + 8 * s, box.y, box.w - 30 * s, box.h};
            Push(out, K::Text, inBox, Faded(textColor, a), font, shown, UiTextAlign::Left);
            UiRect arrow{box.x + box.w - 24 * s, box.y, 20 * s, box.h};
            Push(out, K::Text, arrow, Faded(textColor, a), font, expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc",
                 UiTextAlign::Center);
            UiRect tr{rect_.x + 10 * s, rect_.y, rect_.w * 0.5f - 14 * s, rect_.h};
            Push(out, K::Text, tr, Faded(textColor, a), font, text, UiTextAlign::Left);
            // Only noted here, with its final alpha; Canvas::Draw paints the rows once the tree is
            // done, so neither later widgets nor a clip around this one cover them.
            if (expanded && openLists) openLists->emplace_back(this, a);
            break;
        }
    }
    // The clip applies to the children, not to what this widget has just drawn. Push and pop must
    // stay paired with no return in between.
    if (clip) Push(out, K::PushClip, rect_, {});
    for (const auto& c : children_) c->DrawTree(out, a, s);
    if (clip) Push(out, K::PopClip, rect_, {});
}

// ---- canvas ----------------------------------------------------------------------------

Canvas::Canvas() : root_("", WidgetKind::Panel) {}

// Sizes below 1 are raised to keep the scale above zero, since layout divides by it. The smaller
// ratio wins so the whole design fits: at twice the design width but the plain design height the
// scale is 1.
void Canvas::SetScreenSize(float width, float height) {
    width_ = std::max(1.0f, width);
    height_ = std::max(1.0f, height);
    scale_ = std::min(width_ / kDesignWidth, height_ / kDesignHeight);
}

// Drawing, hit tests and scrolling into view all read the rectangles computed here, so run it
// after changes to the tree or the screen size.
void Canvas::Layout() {
    root_.anchorMin_ = {0, 0};
    root_.anchorMax_ = {1, 1};
    root_.LayoutTree({0, 0, width_, height_}, scale_);
}

void Canvas::Draw(engine::UiDrawList& out) {
    std::vector<std::pair<const Widget*, float>> lists;
    // The pointer refers to a local list, so it is valid just for the tree walk and cleared right
    // after it.
    openLists = &lists;
    root_.DrawTree(out, 1, scale_);
    openLists = nullptr;
    using K = engine::UiDrawCommand::Kind;
    for (const auto& [w, a] : lists) {
        const UiRect& r = w->rect();
        for (std::size_t i = 0; i < w->options.size(); ++i) {
            // Rows hang below the right half of the control, one control height each: at y 100 and
            // height 40, the first entry is at 140 and the second at 180. PointerDown computes the
            // row from the same geometry.
            UiRect row{r.x + r.w * 0.5f, r.y + RowHeight(*w) * static_cast<float>(i + 1), r.w * 0.5f,
                       RowHeight(*w)};
            const bool chosen = static_cast<std::size_t>(w->value) == i;
            Push(out, K::Rect, row, Faded(chosen ? UiColor{0.3f, 0.4f, 0.6f, 1} : UiColor{0.16f, 0.17f, 0.21f, 1}, a));
            UiRect tr{row.x + 8 * scale_, row.y, row.w - 16 * scale_, row.h};
            Push(out, K::Text, tr, Faded(w->textColor, a), w->fontSize * scale_, w->options[i]);
        }
    }
    // Drawn last, so the focus outline stays visible over open lists too.
    if (Widget* f = focused())
        Push(out, K::Outline, f->rect(), {1.0f, 0.85f, 0.3f, 1}, 2 * scale_);
}

// Collects in drawing order, so the last entry is the modal in front. Hidden and fully transparent
// modals do not count.
void Canvas::CollectModals(Widget& w, std::vector<Widget*>& out) {
    if (!w.active || w.alpha <= 0) return;
    if (w.modal) out.push_back(&w);
    for (const auto& c : w.children()) CollectModals(*c, out);
}

const Widget* Canvas::BlockerOf(const Widget& widget) const {
    std::vector<Widget*> modals;
    // The casts only let a const caller share CollectModals, which changes nothing in the tree.
    const_cast<Canvas*>(this)->CollectModals(const_cast<Widget&>(root_), modals);
    // The topmost (last drawn) modal is the one in front; the ones under it wait.
    if (!modals.empty() && !widget.IsDescendantOf(*modals.back())) return modals.back();
    return nullptr;
}

// Children are tried last to first, before the widget itself, so the one drawn on top wins. A
// child may be hit outside its parent's rectangle unless the parent clips.
Widget* Canvas::HitTestIn(Widget& w, float x, float y, const Widget* modal) {
    if (!w.active || w.alpha <= 0) return nullptr;
    if (w.clip && !w.rect().Contains(x, y)) return nullptr;
    for (auto it = w.children().rbegin(); it != w.children().rend(); ++it)
        if (Widget* hit = HitTestIn(**it, x, y, modal)) return hit;
    if (TakesPointer(w) && w.rect().Contains(x, y)) {
        if (modal && !w.IsDescendantOf(*modal)) return nullptr;
        return &w;
    }
    return nullptr;
}

// With a modal up, only the front one's subtree is searched. Disabled controls are still hit, so
// they hold the pointer back from what lies behind them, and Click then refuses them.
Widget* Canvas::HitTest(float x, float y) {
    std::vector<Widget*> modals;
    CollectModals(root_, modals);
    if (!modals.empty()) {
        Widget* top = modals.back();
        Widget* hit = HitTestIn(*top, x, y, top);
        return hit ? hit : top;  // a modal swallows the pointer everywhere
    }
    return HitTestIn(root_, x, y, nullptr);
}

namespace {

// An open drop-down list takes the pointer first: a row selects, anything else closes it.
Widget* OpenList(Widget& w) {
    if (!w.active) return nullptr;
    if (w.kind() == WidgetKind::Dropdown && w.expanded) return &w;
    for (const auto& c : w.children())
        if (Widget* o = OpenList(*c)) return o;
    return nullptr;
}

// Inverts the track geometry of DrawTree. On a slider 400 wide at x 0, a pointer at 290 is (290 -
// 200) / 180 = 0.5 of the track, which is 5 for limits 0 to 10. Positions beyond the ends stick to
// the limits.
void SliderFromPointer(Widget& w, float x) {
    const UiRect& r = w.rect();
    const float trackX = r.x + r.w * 0.5f, trackW = r.w * 0.45f;
    if (trackW <= 0) return;
    const float t = std::clamp((x - trackX) / trackW, 0.0f, 1.0f);
    w.SetValueFromUser(w.minValue + t * (w.maxValue - w.minValue));
}

}  // namespace

bool Canvas::PointerDown(float x, float y) {
    // Checked before the hit test because the open rows extend outside the control's rectangle and
    // would otherwise reach the widgets beneath them.
    if (Widget* list = OpenList(root_)) {
        const UiRect& r = list->rect();
        const float row = RowHeight(*list);
        if (row > 0 && x >= r.x + r.w * 0.5f && x < r.x + r.w && y >= r.y + row) {
            // Row 0 is the control itself, hence the minus one; the test above has made sure the
            // division gives at least 1. With the control at y 100 and rows of 40, y 190 gives 2 -
            // 1 = 1, the second entry.
            const auto i = static_cast<std::size_t>((y - r.y) / row) - 1;
            if (i < list->options.size()) list->SetValueFromUser(static_cast<float>(i));
        }
        list->expanded = false;
        // With no press remembered, the release that follows clicks nothing. On the control
        // itself, a click would open the list again.
        pressed_.clear();
        return true;
    }
    Widget* hit = HitTest(x, y);
    pressed_ = hit ? hit->Path() : std::string();
    // A slider reacts on the press and starts a drag; other controls wait for PointerUp.
    if (hit && hit->kind() == WidgetKind::Slider && hit->Reachable()) {
        dragging_ = pressed_;
        SliderFromPointer(*hit, x);
    }
    return hit != nullptr;
}

// Only x matters, so a drag goes on when the pointer slips off the slider vertically. A slider
// that becomes unreachable keeps the drag but stops changing.
bool Canvas::PointerMove(float x, float /*y*/) {
    Widget* d = FindPath(root_, dragging_);
    if (!d) return false;
    if (d->Reachable()) SliderFromPointer(*d, x);
    return true;
}

bool Canvas::PointerUp(float x, float y) {
    dragging_.clear();
    Widget* down = FindPath(root_, pressed_);
    pressed_.clear();
    Widget* hit = HitTest(x, y);
    if (!hit) return false;
    // A click needs press and release on the same widget, so sliding off a button before letting
    // go cancels it. Sliders have already taken their value from the drag.
    if (hit == down && hit->kind() != WidgetKind::Slider) Click(*hit);
    return true;
}

bool Canvas::Wheel(float x, float y, float delta) {
    // Climbs from the widget under the pointer to the nearest scroll view, so the wheel also works
    // over buttons inside a list. A delta of 1 moves 60 design units towards the top, within the
    // limits of the last layout.
    for (Widget* w = HitTest(x, y); w; w = w->parent())
        if (w->kind() == WidgetKind::ScrollView) {
            w->scroll -= delta * 60;
            w->scroll = std::clamp(w->scroll, 0.0f, std::max(0.0f, w->contentHeight - w->rect().h / scale_));
            return true;
        }
    return false;
}

// An empty result means success, otherwise it is the reason for the refusal. Visibility is tested
// first because Reachable also fails for hidden widgets and would report them as disabled.
std::string Canvas::Click(Widget& w) {
    if (!w.ActiveInHierarchy() || w.EffectiveAlpha() <= 0) return "not shown";
    if (!w.Reachable()) return "disabled";
    if (const Widget* b = BlockerOf(w)) return "blocked by " + (b->name().empty() ? b->Path() : b->name());
    switch (w.kind()) {
        case WidgetKind::Button:
            // A copy runs: the handler may rebuild the list that holds this very button.
            if (auto fn = w.onClick) fn();
            return {};
        case WidgetKind::Toggle:
            w.SetValueFromUser(w.value != 0 ? 0.0f : 1.0f);
            return {};
        case WidgetKind::Dropdown:
            w.expanded = !w.expanded;
            return {};
        default:
            return "not a button";
    }
}

// Sets a control from text under the same conditions as Click. The text is checked in full before
// the value changes, and the change goes through SetValueFromUser so that the handlers run.
std::string Canvas::SetWidgetValue(Widget& w, const std::string& text) {
    if (!w.ActiveInHierarchy() || w.EffectiveAlpha() <= 0) return "not shown";
    if (!w.Reachable()) return "disabled";
    if (const Widget* b = BlockerOf(w)) return "blocked by " + (b->name().empty() ? b->Path() : b->name());
    float v = 0;
    switch (w.kind()) {
        case WidgetKind::Toggle:
            if (text == "1" || text == "true" || text == "on")
                v = 1;
            else if (text == "0" || text == "false" || text == "off")
                v = 0;
            else
                return "a toggle takes true or false";
            break;
        case WidgetKind::Slider: {
            const char* first = text.data();
            auto [p, ec] = std::from_chars(first, first + text.size(), v);
            // The parser must consume the whole text, so "12abc" is refused. It also accepts "inf"
            // and "nan", hence the check for a finite number.
            if (ec != std::errc() || p != first + text.size() || !std::isfinite(v))
                return "a slider takes a number";
            // Refused here because the setter would silently clamp it.
            if (v < w.minValue || v > w.maxValue)
                return "out of range " + std::to_string(w.minValue) + " to " + std::to_string(w.maxValue);
            break;
        }
        case WidgetKind::Dropdown: {
            int index = -1;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
            // A whole number is taken as an index first, so "2" means the third entry even if some
            // entry is labelled "2". Other text is compared with the labels, and of equal labels
            // the last one wins.
            if (ec != std::errc() || p != text.data() + text.size()) {
                index = -1;
                for (std::size_t i = 0; i < w.options.size(); ++i)
                    if (w.options[i] == text) index = static_cast<int>(i);
            }
            if (index < 0 || index >= static_cast<int>(w.options.size()))
                return "no entry \"" + text + "\" (" + std::to_string(w.options.size()) + " entries)";
            v = static_cast<float>(index);
            w.expanded = false;
            break;
        }
        default:
            return "not a toggle, slider or drop-down";
    }
    w.SetValueFromUser(v);
    return {};
}

Widget* Canvas::focused() {
    Widget* f = FindPath(root_, focused_);
    // The stored path is kept while the widget is disabled or behind a modal, so focus comes back
    // once it can be used again.
    if (f && (!f->Reachable() || BlockerOf(*f))) return nullptr;
    return f;
}

void Canvas::FocusNext(Widget& scope, int direction) {
    std::vector<Widget*> controls;
    CollectControls(scope, controls);
    // Leaves the controls inside the front modal, so focus cannot wander behind it.
    std::erase_if(controls, [&](Widget* c) { return BlockerOf(*c) != nullptr; });
    if (controls.empty()) {
        focused_.clear();
        return;
    }
    Widget* f = focused();
    auto it = std::find(controls.begin(), controls.end(), f);
    std::ptrdiff_t i = 0;
    // Without a current focus in this scope, moving forwards starts at the first control and
    // moving backwards at the last. Otherwise the count is added before the remainder so a step
    // back stays non-negative: from 0 of 3 with -1 it is (0 - 1 + 3) % 3 = 2.
    if (it == controls.end())
        i = direction >= 0 ? 0 : static_cast<std::ptrdiff_t>(controls.size()) - 1;
    else
        i = ((it - controls.begin()) + direction + static_cast<std::ptrdiff_t>(controls.size())) %
            static_cast<std::ptrdiff_t>(controls.size());
    focused_ = controls[static_cast<std::size_t>(i)]->Path();
    // A focused row of a scroll list is scrolled into view.
    Widget* w = controls[static_cast<std::size_t>(i)];
    for (Widget* p = w->parent(); p; p = p->parent())
        if (p->kind() == WidgetKind::ScrollView) {
            // Positions come from the last layout, relative to the view and in design units. A row
            // from 280 to 320 in a view of 300 adds 20 to the scroll. The children move at the
            // next layout, which also limits the scroll.
            const float top = (w->rect().y - p->rect().y) / scale_, bottom = top + w->rect().h / scale_;
            const float view = p->rect().h / scale_;
            if (top < 0) p->scroll += top;
            if (bottom > view) p->scroll += bottom - view;
        }
}

std::string Canvas::PressFocused() {
    Widget* f = focused();
    if (!f) return "nothing focused";
    // A slider has nothing to press, so this counts as success and leaves its value alone.
    if (f->kind() == WidgetKind::Slider) return {};
    return Click(*f);
}

// Describes a widget and its visible descendants as nested objects. Hidden children are left out,
// but the widget passed in is written whatever its state. "enabled" reflects Reachable and does
// not tell whether a modal is in front.
nlohmann::json Canvas::Tree(const Widget& w) {
    nlohmann::json node = {{"name", w.name()}, {"kind", std::string(KindName(w.kind()))}};
    node["text"] = w.text;
    node["enabled"] = w.Reachable();
    switch (w.kind()) {
        case WidgetKind::Toggle: node["value"] = w.value != 0; break;
        // Rounded to three decimals, so 0.12345 is written as 0.123.
        case WidgetKind::Slider: node["value"] = std::round(w.value * 1000) / 1000; break;
        case WidgetKind::Dropdown:
            node["value"] = static_cast<int>(w.value);
            node["options"] = w.options;
            break;
        case WidgetKind::Bar: node["value"] = std::round(w.fill * 1000) / 1000; break;
        default: node["value"] = nullptr; break;
    }
    if (!w.icon.empty()) node["icon"] = w.icon;
    // Created as an array so that a widget without visible children gets an empty list and not
    // null.
    nlohmann::json kids = nlohmann::json::array();
    for (const auto& c : w.children())
        if (c->active && c->alpha > 0) kids.push_back(Tree(*c));
    node["children"] = std::move(kids);
    return node;
}

}  // namespace ui
