#include "core/adapters/ManagerArguments.hpp"

#include "models/L10n.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::ManagerArguments {

bool isSafeOperand(std::string_view name) {
    if (name.empty() || name.front() == '-') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // C1 controls are U+0080…U+009F, written in UTF-8 as C2 80…C2 9F.
        if (c == 0xC2 && i + 1 < name.size()) {
            unsigned char next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

namespace {
LocalizedError unsafeOperandError(std::string_view name) {
    std::string shown = text::withoutControlCharacters(text::validUTF8(name));
    return LocalizedError("“" + shown + "” is not a valid package name",
                          "„" + shown + "“ ist kein gültiger Paketname");
}
} // namespace

std::optional<std::string> unsafeOperandReason(std::string_view name) {
    if (isSafeOperand(name)) return std::nullopt;
    LocalizedError error = unsafeOperandError(name);
    return tr(error.english(), error.german());
}

void requireSafeOperand(std::string_view name) {
    if (!isSafeOperand(name)) throw unsafeOperandError(name);
}

} // namespace brindlewick::ManagerArguments
