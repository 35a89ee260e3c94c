#pragma once
// The desktop application's arrangement of its overview page: visible widgets in order, sizes differing
// from the defaults, style and the hide-settled switch. The command-line tool never uses it; the
// application stores the encoded form itself. Every operation keeps the layout normalised (no widget twice
// in the order, no size entry equal to the widget's default).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

class OverviewLayout {
  public:
    // Declaration order is the default page order and the order new widgets are appended in.
    enum class Widget {
        status,
        updates,
        security,
        health,
        conflicts,
        managers,
        unused,
        caches,
        services,
        launchItems,
        managerBars,
        packages,
        profiles,
        adopt,
        recent
    };
    enum class Size { small, wide, full };
    enum class Style { classic, modern, playful };

    static const std::vector<Widget>& allWidgets();
    static Size defaultSize(Widget widget);
    // updates, security, health, conflicts and managers report something needing attention.
    static bool isAttention(Widget widget);
    // Exact, case-sensitive raw value; nothing otherwise.
    static std::optional<Widget> widgetFromRawValue(std::string_view raw);
    // Columns a widget of this size spans in a grid; a column count below 2 counts as 1.
    static int span(Size size, int columns);

    // Keeps the first occurrence of each widget and drops sizes equal to the default.
    OverviewLayout(std::vector<Widget> order, std::map<Widget, Size> sizes, Style style, bool hideSettled);

    // All fifteen widgets in declaration order, no sizes, classic, hideSettled; built once.
    static const OverviewLayout& defaultLayout();

    const std::vector<Widget>& order() const { return order_; }
    const std::map<Widget, Size>& sizes() const { return sizes_; }
    Style style = Style::classic;
    bool hideSettled = true;

    // Widgets not in the order, in declaration order.
    std::vector<Widget> hidden() const;
    bool isVisible(Widget widget) const;
    Size size(Widget widget) const;
    bool isDefault() const;
    // False for a hidden widget; otherwise whether position + offset is a valid position.
    bool canMove(Widget widget, long long offset) const;

    // Drag and drop onto target: the widget takes the position the target had (after it when moving
    // forward, before it when moving back). Nothing happens when both are the same or the target is hidden.
    void move(Widget widget, Widget target);
    // Steps a visible widget by offset, clamped to the first and last position.
    void move(Widget widget, long long offset);
    // Removes it from the order; its size entry is kept for when it is shown again.
    void hide(Widget widget);
    // Inserts a hidden widget before `before` when that is visible, else at the end.
    void show(Widget widget, std::optional<Widget> before = std::nullopt);
    void setSize(Size size, Widget widget);

    // Compact JSON with sorted keys and the list of widgets this version knows; nothing when encoding fails.
    std::optional<std::string> encoded() const;
    // Never fails: empty data, non-JSON and undecodable JSON give the default layout. Widgets this
    // version knows but the stored layout did not (not in its "known" list) are appended at the end.
    static OverviewLayout decode(std::string_view data);
    // Reads the JSON form with the same migration; a key of the wrong type throws DecodingError.
    static OverviewLayout fromJSON(const json& j);

    bool operator==(const OverviewLayout&) const = default;

  private:
    std::vector<Widget> order_;
    std::map<Widget, Size> sizes_;
};

template <> struct EnumStrings<OverviewLayout::Widget> {
    static constexpr std::array<std::pair<OverviewLayout::Widget, const char*>, 15> table{{
        {OverviewLayout::Widget::status, "status"},
        {OverviewLayout::Widget::updates, "updates"},
        {OverviewLayout::Widget::security, "security"},
        {OverviewLayout::Widget::health, "health"},
        {OverviewLayout::Widget::conflicts, "conflicts"},
        {OverviewLayout::Widget::managers, "managers"},
        {OverviewLayout::Widget::unused, "unused"},
        {OverviewLayout::Widget::caches, "caches"},
        {OverviewLayout::Widget::services, "services"},
        {OverviewLayout::Widget::launchItems, "launchItems"},
        {OverviewLayout::Widget::managerBars, "managerBars"},
        {OverviewLayout::Widget::packages, "packages"},
        {OverviewLayout::Widget::profiles, "profiles"},
        {OverviewLayout::Widget::adopt, "adopt"},
        {OverviewLayout::Widget::recent, "recent"},
    }};
};

template <> struct EnumStrings<OverviewLayout::Size> {
    static constexpr std::array<std::pair<OverviewLayout::Size, const char*>, 3> table{{
        {OverviewLayout::Size::small, "small"},
        {OverviewLayout::Size::wide, "wide"},
        {OverviewLayout::Size::full, "full"},
    }};
};

template <> struct EnumStrings<OverviewLayout::Style> {
    static constexpr std::array<std::pair<OverviewLayout::Style, const char*>, 3> table{{
        {OverviewLayout::Style::classic, "classic"},
        {OverviewLayout::Style::modern, "modern"},
        {OverviewLayout::Style::playful, "playful"},
    }};
};

BRINDLEWICK_JSON_ENUM(OverviewLayout::Widget)
BRINDLEWICK_JSON_ENUM(OverviewLayout::Size)
BRINDLEWICK_JSON_ENUM(OverviewLayout::Style)

void to_json(json& j, const OverviewLayout& layout);

} // namespace brindlewick

namespace nlohmann {
template <> struct adl_serializer<brindlewick::OverviewLayout> {
    static brindlewick::OverviewLayout from_json(const json& j);
    static void to_json(json& j, const brindlewick::OverviewLayout& layout);
};
} // namespace nlohmann
