/*
 * Exercises the overview layout: which widgets are shown, in what order and size, and how that
 * survives being saved and read back. A layout holds an order of visible widgets plus sizes, and
 * whatever the order lacks is hidden. The saved form also lists the widgets known when it was
 * written, which lets decoding tell a widget the user hid from one that is new. Moves, hiding and
 * showing edit the order, while sizes are kept apart from it.
 */
#include <gtest/gtest.h>

#include "models/OverviewLayout.hpp"

#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using W = OverviewLayout::Widget;
using S = OverviewLayout::Size;

namespace {
// Style and hideSettled match the defaults here, so only the shorter order sets this layout apart
// from the default. The other 11 widgets are hidden.
OverviewLayout fourWidgets() {
    return OverviewLayout({W::status, W::updates, W::security, W::health}, {}, OverviewLayout::Style::classic, true);
}

// Builds the order expected when nothing is recorded as known: the given widgets first, then the
// missing ones in their standard order. The parameter is a copy, so appending leaves the caller's
// list alone.
std::vector<W> newWidgetsAfter(std::vector<W> start) {
    for (W widget : OverviewLayout::allWidgets())
        if (std::find(start.begin(), start.end(), widget) == start.end()) start.push_back(widget);
    return start;
}
} // namespace

TEST(OverviewLayout, DefaultEncodesAndDecodesAsDefault) {
    const auto& layout = OverviewLayout::defaultLayout();
    const std::string all = R"(["status","updates","security","health","conflicts","managers","unused","caches",)"
                            R"("services","launchItems","managerBars","packages","profiles","adopt","recent"])";
    EXPECT_EQ(layout.encoded(),
              R"({"hideSettled":true,"known":)" + all + R"(,"order":)" + all + R"(,"sizes":{},"style":"classic"})");
    EXPECT_TRUE(OverviewLayout::decode(*layout.encoded()).isDefault());
    EXPECT_TRUE(OverviewLayout::decode("{}").isDefault());
    EXPECT_FALSE(fourWidgets().isDefault());
    EXPECT_EQ(OverviewLayout::allWidgets().size(), 15u);
}

TEST(OverviewLayout, DecodingMigratesAndToleratesUnknownValues) {
    // Names 13 of the 15 widgets; adopt and recent are left out, so decoding must treat those two
    // as new.
    std::string olderKnown = R"(["status","updates","security","health","conflicts","managers","unused","caches",)"
                             R"("services","launchItems","managerBars","packages","profiles"])";
    struct Case {
        std::string data;
        std::vector<W> order;
    } cases[] = {
        {R"({"order":["status","updates"],"known":)" + olderKnown + "}", {W::status, W::updates, W::adopt, W::recent}},
        {R"({"order":["status","updates"]})", newWidgetsAfter({W::status, W::updates})},
        {R"({"order":["status","weather","status","health"],"known":)" + olderKnown + "}",
         {W::status, W::health, W::adopt, W::recent}},
        {R"({"order":null,"known":[]})", OverviewLayout::allWidgets()},
    };
    // In the first row the order keeps status and updates, the 11 other known widgets stay hidden,
    // and adopt and recent are appended as new. Without a known list, all 13 missing widgets count
    // as new. The third row drops the unknown name and the second status before appending. A null
    // order gives the full standard order.
    for (const auto& c : cases) EXPECT_EQ(OverviewLayout::decode(c.data).order(), c.order) << c.data;

    // Bad entries are dropped one by one: an unknown size, an unknown widget, and full for status,
    // which is not kept as an entry. Only updates survives. An unknown style falls back to
    // classic, and a missing hideSettled reads as true.
    auto sized =
        OverviewLayout::decode(R"({"sizes":{"status":"full","updates":"wide","caches":"huge","nothing":"wide"},)"
                               R"("style":"neon"})");
    EXPECT_EQ(sized.sizes(), (std::map<W, S>{{W::updates, S::wide}}));
    EXPECT_EQ(sized.style, OverviewLayout::Style::classic);
    EXPECT_TRUE(sized.hideSettled);
    EXPECT_EQ(OverviewLayout::decode(R"({"style":"playful","hideSettled":false})").style,
              OverviewLayout::Style::playful);

    // Unknown names are tolerated, but a wrong JSON type or unparsable text discards everything
    // and gives the default layout.
    for (const char* broken :
         {"", "not json", R"({"order":5})", R"({"hideSettled":"yes"})", R"({"sizes":[]})", R"({"order":[1]})", "[]"}) {
        EXPECT_TRUE(OverviewLayout::decode(broken).isDefault()) << broken;
    }
    // The same document throws through the general decoder. The layout's own decode turns that
    // failure into the default, so use the general one where errors must be noticed.
    EXPECT_THROW(BrindlewickJSON::decode<OverviewLayout>(std::string_view(R"({"order":5})")), DecodingError);
}

TEST(OverviewLayout, ConstructionNormalises) {
    // The constructor applies the same clean-up as decoding: the repeated status is dropped and
    // its full size leaves no entry. A widget without an entry still reports a size, as recent
    // does below.
    OverviewLayout layout({W::status, W::caches, W::status}, {{W::status, S::full}, {W::caches, S::wide}},
                          OverviewLayout::Style::modern, false);
    EXPECT_EQ(layout.order(), (std::vector<W>{W::status, W::caches}));
    EXPECT_EQ(layout.sizes(), (std::map<W, S>{{W::caches, S::wide}}));
    EXPECT_EQ(layout.size(W::caches), S::wide);
    EXPECT_EQ(layout.size(W::recent), S::full);
    // Hidden widgets are the full list less the order, in standard sequence: 15 less 2 leaves 13,
    // and updates comes first because status is shown.
    EXPECT_EQ(layout.hidden().front(), W::updates);
    EXPECT_EQ(layout.hidden().size(), 13u);
    EXPECT_FALSE(layout.isVisible(W::updates));
}

TEST(OverviewLayout, DragAndStepMoves) {
    struct Case {
        W widget, target;
        std::vector<W> expected;
    } drags[] = {
        {W::status, W::security, {W::updates, W::security, W::status, W::health}},
        {W::health, W::updates, {W::status, W::health, W::updates, W::security}},
        {W::caches, W::updates, {W::status, W::caches, W::updates, W::security, W::health}},
        {W::status, W::status, {W::status, W::updates, W::security, W::health}},
        {W::status, W::caches, {W::status, W::updates, W::security, W::health}},
    };
    // Direction decides the side. Dragged forward, status lands after security; dragged back,
    // health lands before updates. The hidden caches is shown before its target. Dropping a widget
    // on itself or on a hidden target changes nothing.
    for (const auto& c : drags) {
        auto layout = fourWidgets();
        layout.move(c.widget, c.target);
        EXPECT_EQ(layout.order(), c.expected);
    }
    struct Step {
        long long offset;
        std::vector<W> expected;
        bool canMove;
    } steps[] = {
        {-5, {W::updates, W::status, W::security, W::health}, false},
        {100, {W::status, W::security, W::health, W::updates}, false},
        {1, {W::status, W::security, W::updates, W::health}, true},
        {-1, {W::updates, W::status, W::security, W::health}, true},
        {0, {W::status, W::updates, W::security, W::health}, true},
    };
    // Updates starts at index 1 of 4. An offset of -5 or 100 is clamped to index 0 or 3, so the
    // move still happens, yet canMove is false because the requested index lies outside 0 to 3.
    for (const auto& s : steps) {
        auto layout = fourWidgets();
        EXPECT_EQ(layout.canMove(W::updates, s.offset), s.canMove) << s.offset;
        layout.move(W::updates, s.offset);
        EXPECT_EQ(layout.order(), s.expected) << s.offset;
    }
    auto layout = fourWidgets();
    // A hidden widget has no index, so even offset 0 is refused and a step does not show it.
    EXPECT_FALSE(layout.canMove(W::caches, 0));
    layout.move(W::caches, 1LL);
    EXPECT_EQ(layout.order(), fourWidgets().order());
}

TEST(OverviewLayout, HideShowAndSizes) {
    auto layout = fourWidgets();
    layout.setSize(S::wide, W::health);
    // Hiding removes the widget from the order only; its size stays for when it is shown again.
    layout.hide(W::health);
    EXPECT_EQ(layout.size(W::health), S::wide);
    // Health is hidden at this point and can't serve as an anchor, so caches goes to the end. With
    // a visible anchor, as in the next call, the widget is placed before it.
    layout.show(W::caches, W::health);
    EXPECT_EQ(layout.order().back(), W::caches);
    layout.show(W::health, W::updates);
    EXPECT_EQ(layout.order(), (std::vector<W>{W::status, W::health, W::updates, W::security, W::caches}));
    // Showing a widget that is already visible neither moves nor duplicates it.
    layout.show(W::health);
    EXPECT_EQ(layout.order().size(), 5u);

    // Wide leaves no entry for this widget while small does, so a stored size can't be assumed
    // after each setSize call.
    layout.setSize(S::wide, W::managerBars);
    EXPECT_EQ(layout.sizes().count(W::managerBars), 0u);
    layout.setSize(S::small, W::managerBars);
    EXPECT_EQ(layout.sizes().at(W::managerBars), S::small);
    // Equality also proves that hidden widgets are saved as known; otherwise decoding would append
    // them as new.
    EXPECT_EQ(OverviewLayout::decode(*layout.encoded()), layout);
}

TEST(OverviewLayout, SpansAndAttention) {
    // Small takes one column, wide two and full all of them, capped at the columns available and
    // never below 1. Wide in one column gives 1, and full in zero columns still gives 1.
    const std::tuple<S, int, int> cases[] = {{S::small, 4, 1}, {S::wide, 1, 1}, {S::wide, 4, 2},
                                             {S::full, 4, 4},  {S::full, 0, 1}, {S::wide, 0, 1}};
    for (const auto& [size, columns, span] : cases) EXPECT_EQ(OverviewLayout::span(size, columns), span);
    std::vector<W> attention;
    for (W widget : OverviewLayout::allWidgets())
        if (OverviewLayout::isAttention(widget)) attention.push_back(widget);
    EXPECT_EQ(attention, (std::vector<W>{W::updates, W::security, W::health, W::conflicts, W::managers}));
    EXPECT_EQ(OverviewLayout::widgetFromRawValue("launchItems"), W::launchItems);
    EXPECT_EQ(OverviewLayout::widgetFromRawValue("Status"), std::nullopt);
}
