/*
 * Keeps the arrangement of the overview page and reads and writes its stored form. Construction
 * and the editing methods hold two rules: no widget stands twice in the order, and no size entry
 * equals the widget's default. Plain member-wise equality, and with it isDefault, relies on them.
 * Visibility is nothing but presence in the order, so hiding erases a widget there and leaves its
 * size alone. Decoding checks types strictly but skips unknown names, then compares the stored
 * list of known widgets with the current one to tell a hidden widget from a new one.
 */
#include "models/OverviewLayout.hpp"

#include <algorithm>
#include <set>

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

namespace {
using Widget = OverviewLayout::Widget;
using Size = OverviewLayout::Size;

// Copies each widget only if the result lacks it, so the first place wins: health, updates, health
// becomes health, updates.
std::vector<Widget> withoutDuplicates(const std::vector<Widget>& order) {
    std::vector<Widget> result;
    for (Widget widget : order)
        if (std::find(result.begin(), result.end(), widget) == result.end()) result.push_back(widget);
    return result;
}

// With status at full and updates at wide, only updates stays, because full is already the default
// for status. Without this, two layouts that look the same could compare unequal.
std::map<Widget, Size> withoutDefaults(std::map<Widget, Size> sizes) {
    std::erase_if(sizes, [](const auto& item) { return item.second == OverviewLayout::defaultSize(item.first); });
    return sizes;
}

// Strings of an array that name something known; a non-array or a non-string element is a wrong type.
std::vector<Widget> knownWidgets(const json& j, const char* key) {
    std::vector<Widget> result;
    auto it = j.find(key);
    // A missing or null key counts as an empty list, so older stored forms still load.
    if (it == j.end() || it->is_null()) return result;
    if (!it->is_array()) throw DecodingError::wrongType(key);
    for (const auto& item : *it) {
        if (!item.is_string()) throw DecodingError::wrongType(key);
        // An unknown name is skipped rather than refused, so a layout naming a widget that does
        // not exist here keeps its other entries.
        if (auto widget = OverviewLayout::widgetFromRawValue(item.get<std::string>())) result.push_back(*widget);
    }
    return result;
}
} // namespace

// Taken from the string table, so the rows there must stay in declaration order: this list sets
// the default page order and the order in which new widgets are appended.
const std::vector<Widget>& OverviewLayout::allWidgets() {
    static const std::vector<Widget> widgets = [] {
        std::vector<Widget> all;
        for (const auto& [widget, raw] : EnumStrings<Widget>::table) all.push_back(widget);
        return all;
    }();
    return widgets;
}

// A new widget needs a case here, since nothing is returned after the switch.
Size OverviewLayout::defaultSize(Widget widget) {
    switch (widget) {
    case Widget::status:
    case Widget::recent:
        return Size::full;
    case Widget::managerBars:
        return Size::wide;
    case Widget::updates:
    case Widget::security:
    case Widget::health:
    case Widget::conflicts:
    case Widget::managers:
    case Widget::unused:
    case Widget::caches:
    case Widget::services:
    case Widget::launchItems:
    case Widget::packages:
    case Widget::profiles:
    case Widget::adopt:
        return Size::small;
    }
}

bool OverviewLayout::isAttention(Widget widget) {
    return widget == Widget::updates || widget == Widget::security || widget == Widget::health ||
           widget == Widget::conflicts || widget == Widget::managers;
}

std::optional<Widget> OverviewLayout::widgetFromRawValue(std::string_view raw) { return enumFromRaw<Widget>(raw); }

// With 3 columns the sizes span 1, 2 and 3; with 1, 0 or a negative count each spans 1, so a
// widget is never wider than the grid.
int OverviewLayout::span(Size size, int columns) {
    int count = columns < 2 ? 1 : columns;
    switch (size) {
    case Size::small:
        return 1;
    case Size::wide:
        return count == 1 ? 1 : 2;
    case Size::full:
        return count;
    }
    return 1;
}

OverviewLayout::OverviewLayout(std::vector<Widget> order, std::map<Widget, Size> sizes, Style style, bool hideSettled)
    : style(style), hideSettled(hideSettled), order_(withoutDuplicates(order)),
      sizes_(withoutDefaults(std::move(sizes))) {}

const OverviewLayout& OverviewLayout::defaultLayout() {
    static const OverviewLayout layout(allWidgets(), {}, Style::classic, true);
    return layout;
}

std::vector<Widget> OverviewLayout::hidden() const {
    std::vector<Widget> result;
    for (Widget widget : allWidgets())
        if (!isVisible(widget)) result.push_back(widget);
    return result;
}

bool OverviewLayout::isVisible(Widget widget) const {
    return std::find(order_.begin(), order_.end(), widget) != order_.end();
}

// Also answers for a hidden widget, whose entry outlives hiding.
Size OverviewLayout::size(Widget widget) const {
    auto it = sizes_.find(widget);
    return it == sizes_.end() ? defaultSize(widget) : it->second;
}

bool OverviewLayout::isDefault() const { return *this == defaultLayout(); }

bool OverviewLayout::canMove(Widget widget, long long offset) const {
    auto it = std::find(order_.begin(), order_.end(), widget);
    if (it == order_.end()) return false;
    long long position = it - order_.begin();
    // Compared without forming position + offset, which could overflow.
    return offset >= -position && offset < static_cast<long long>(order_.size()) - position;
}

void OverviewLayout::move(Widget widget, Widget target) {
    if (widget == target) return;
    auto targetIt = std::find(order_.begin(), order_.end(), target);
    if (targetIt == order_.end()) return;
    // Taken before the erase, which may shift the target. In status, updates, security, health,
    // moving status onto security inserts at 2 and gives updates, security, status, health; moving
    // health onto updates inserts at 1, before it. The index stays valid, being at most the end of
    // the shortened list.
    auto position = targetIt - order_.begin();
    std::erase(order_, widget);
    order_.insert(order_.begin() + position, widget);
}

void OverviewLayout::move(Widget widget, long long offset) {
    auto it = std::find(order_.begin(), order_.end(), widget);
    if (it == order_.end()) return;
    long long position = it - order_.begin();
    long long last = static_cast<long long>(order_.size()) - 1;
    // The sum is formed only once the offset is known to fit, so huge offsets cannot overflow. At
    // position 1 of four, offset 5 exceeds 3 - 1 and gives 3, while -9 gives 0.
    long long target = offset < -position ? 0 : (offset > last - position ? last : position + offset);
    if (target == position) return;
    order_.erase(it);
    order_.insert(order_.begin() + target, widget);
}

void OverviewLayout::hide(Widget widget) { std::erase(order_, widget); }

void OverviewLayout::show(Widget widget, std::optional<Widget> before) {
    // A visible widget stays where it is, even when `before` names another place; use move for
    // that.
    if (isVisible(widget)) return;
    if (before) {
        auto it = std::find(order_.begin(), order_.end(), *before);
        if (it != order_.end()) {
            order_.insert(it, widget);
            return;
        }
    }
    order_.push_back(widget);
}

void OverviewLayout::setSize(Size size, Widget widget) {
    // Choosing the default removes the entry instead of storing it, so going back to it makes the
    // layout equal to an untouched one again.
    if (size == defaultSize(widget))
        sizes_.erase(widget);
    else
        sizes_[widget] = size;
}

std::optional<std::string> OverviewLayout::encoded() const {
    try {
        return json(*this).dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// All or nothing: one key of the wrong type, such as a number for "order", discards the whole
// stored layout.
OverviewLayout OverviewLayout::decode(std::string_view data) {
    try {
        return fromJSON(BrindlewickJSON::parse(data));
    } catch (const std::exception&) {
        return defaultLayout();
    }
}

OverviewLayout OverviewLayout::fromJSON(const json& j) {
    if (!j.is_object()) throw DecodingError::expectedObject();
    std::vector<Widget> order = knownWidgets(j, "order");

    std::map<Widget, Size> sizes;
    if (auto it = j.find("sizes"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw DecodingError::wrongType("sizes");
        for (const auto& [key, value] : it->items()) {
            // Checked before the names are looked up, so a non-string value throws even under an
            // unknown widget.
            if (!value.is_string()) throw DecodingError::wrongType("sizes");
            auto widget = widgetFromRawValue(key);
            auto size = enumFromRaw<Size>(value.get<std::string>());
            if (widget && size) sizes[*widget] = *size;
        }
    }

    Style style = Style::classic;
    if (auto it = j.find("style"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) throw DecodingError::wrongType("style");
        // An unknown style name falls back to classic, whereas a non-string throws.
        style = enumFromRaw<Style>(it->get<std::string>()).value_or(Style::classic);
    }

    bool hideSettled = true;
    if (auto it = j.find("hideSettled"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) throw DecodingError::wrongType("hideSettled");
        hideSettled = it->get<bool>();
    }

    // With order [health] and known [status, health], status stays hidden and the other thirteen
    // widgets are appended. Without "known", every widget missing from the order is appended, so
    // an empty object yields the default layout.
    std::vector<Widget> knownList = knownWidgets(j, "known");
    std::set<Widget> known(knownList.begin(), knownList.end());

    order = withoutDuplicates(order);
    // Widgets the stored layout did not know yet appear at the end; known ones missing were hidden.
    for (Widget widget : allWidgets())
        if (!known.contains(widget) && std::find(order.begin(), order.end(), widget) == order.end())
            order.push_back(widget);
    return OverviewLayout(std::move(order), std::move(sizes), style, hideSettled);
}

void to_json(json& j, const OverviewLayout& layout) {
    j = json::object();
    j["hideSettled"] = layout.hideSettled;
    // Lists hidden widgets too; fromJSON would otherwise take them for new ones and show them
    // again.
    j["known"] = OverviewLayout::allWidgets();
    j["order"] = layout.order();
    json sizes = json::object();
    // Built by hand with string keys, because the json library writes a map with enum keys as an
    // array of pairs, which fromJSON rejects.
    for (const auto& [widget, size] : layout.sizes()) sizes[rawValue(widget)] = size;
    j["sizes"] = sizes;
    j["style"] = layout.style;
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(OverviewLayout::Widget)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(OverviewLayout::Size)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(OverviewLayout::Style)

} // namespace brindlewick

// Returns by value because the class has no default constructor, which the library's usual
// fill-in-place form needs.
brindlewick::OverviewLayout nlohmann::adl_serializer<brindlewick::OverviewLayout>::from_json(const json& j) {
    return brindlewick::OverviewLayout::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::OverviewLayout>::to_json(json& j,
                                                                    const brindlewick::OverviewLayout& layout) {
    brindlewick::to_json(j, layout);
}
