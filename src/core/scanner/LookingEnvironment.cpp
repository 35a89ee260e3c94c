#include "core/scanner/LookingEnvironment.hpp"

#include <stdlib.h>

#include "core/adapters/ManagerEnvironment.hpp"
#include "core/util/TreeRemoval.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

LookingEnvironment::LookingEnvironment(const std::map<std::string, std::string>& environment) {
    // pip: no HTTP cache and no check for a newer pip, both of which write into ~/Library/Caches/pip
    // (~/.cache/pip elsewhere) on every `pip list`.
    variables_["PIP_NO_CACHE_DIR"] = "1";
    variables_["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";
    // npm: no check for a newer npm (its stamp file lies in the cache folder).
    variables_["npm_config_update_notifier"] = "false";

    const std::string* temporary = ManagerEnvironment::find(environment, "TMPDIR");
    fs::path base = temporary && !temporary->empty() ? fs::path(*temporary) : fs::path("/tmp");
    std::string pattern = (base / "brindlewick-looking-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder_ = fs::path(pattern);
    // cpanm makes ~/.cpanm/work/<time>.<pid>/build.log and the links beside it on every run, `--version`
    // included; PERL_CPANM_HOME is where it puts them instead.
    variables_["PERL_CPANM_HOME"] = (*folder_ / "cpanm").string();
    // npm writes a debug log of every run into its cache folder (~/.npm/_logs) and the registry's answers of
    // `npm outdated` into the cache itself.
    variables_["npm_config_cache"] = (*folder_ / "npm").string();
}

LookingEnvironment::~LookingEnvironment() {
    if (folder_) TreeRemoval::removeOwnFolder(*folder_);
}

} // namespace brindlewick
