/*
 * Turns a byte count into short text by dividing by 1,000 until the rounded value fits a unit,
 * then trimming needless zeros.
 */
#include "models/FormattedBytes.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "models/L10n.hpp"

namespace brindlewick {

std::string formattedBytes(std::int64_t bytes) {
    const std::string sign = bytes < 0 ? "-" : "";
    // Via double: the magnitude of INT64_MIN does not fit an int64.
    double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        auto count = static_cast<std::int64_t>(magnitude);
        return sign + std::to_string(count) + (count == 1 ? tr(" byte", " Byte") : tr(" bytes", " Byte"));
    }
    struct Unit {
        const char* name;
        int digits;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    std::size_t index = 0;
    double value = magnitude / 1000;
    // Rounds before choosing the unit: 999,950 bytes are 999.95 KB, which rounds to 1000, so the
    // loop moves on and writes 0.99995 MB as "1 MB". The last unit is accepted whatever its value,
    // which keeps the index inside the table.
    for (;;) {
        double scale = std::pow(10.0, units[index].digits);
        double rounded = std::round(value * scale) / scale;
        if (rounded < 1000 || index + 1 == units.size()) {
            std::string number = fmt::format("{:.{}f}", rounded, units[index].digits);
            // Without a decimal point the zeros belong to the number: "500" would shrink to "5".
            if (number.find('.') != std::string::npos) {
                while (number.back() == '0') number.pop_back();
                if (number.back() == '.') number.pop_back();
            }
            return sign + number + " " + units[index].name;
        }
        value /= 1000;
        ++index;
    }
}

std::string formattedBytes(std::int64_t bytes, bool complete) {
    std::string text = formattedBytes(bytes);
    return complete ? text : tr("at least " + text, "mindestens " + text);
}

} // namespace brindlewick
