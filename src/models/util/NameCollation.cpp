#include "models/util/NameCollation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace brindlewick {

namespace {
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}
} // namespace

NameCollation::NameCollation(const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale(language.c_str()), status));
    if (U_FAILURE(status) || !collator_) {
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collator_) return;
    // Primary strength: base letters only, so case and accents are ignored.
    collator_->setStrength(icu::Collator::PRIMARY);
    status = U_ZERO_ERROR;
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

NameCollation::~NameCollation() = default;

std::string NameCollation::key(std::string_view name) const {
    if (!collator_) return std::string(name);
    icu::UnicodeString text = unicode(name);
    int32_t size = collator_->getSortKey(text, nullptr, 0);
    std::string key(static_cast<size_t>(size), '\0');
    collator_->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), size);
    // The key ends with a zero byte, which must not take part in comparisons of keys of different length.
    if (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
}

int NameCollation::compare(std::string_view a, std::string_view b) const {
    if (!collator_) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    return collator_->compare(unicode(a), unicode(b), status);
}

} // namespace brindlewick
