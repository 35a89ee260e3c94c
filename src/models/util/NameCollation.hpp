#pragma once
// The order in which a file browser lists names: letter case and accents do not count ("Éclair" sorts
// beside "eclair"), runs of digits compare by their value ("lib2" before "lib10"), everything else by the
// collation rules of the language.
#include <string>
#include <string_view>
#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace brindlewick {

class NameCollation {
  public:
    // `language` is an ICU locale name ("en", "de"). Falls back to the root rules when the locale has none
    // of its own; never fails.
    explicit NameCollation(const std::string& language);
    ~NameCollation();
    NameCollation(const NameCollation&) = delete;
    NameCollation& operator=(const NameCollation&) = delete;

    // A byte string whose plain comparison gives this order; names that compare equal have equal keys.
    // Computed once per name, it keeps sorting large lists cheap.
    std::string key(std::string_view name) const;
    // Negative, zero or positive as `a` sorts before, with or after `b`.
    int compare(std::string_view a, std::string_view b) const;

  private:
    std::unique_ptr<icu::Collator> collator_;
};

} // namespace brindlewick
