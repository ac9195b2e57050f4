#include "registry_service.h"

#include "log.h"
#include "winerror.h"

namespace ce::server {

std::optional<registry::ParseError> RegistryService::load() {
    std::lock_guard lock(mutex_);
    registry::Store loaded;
    if (auto error = registry::load_hive(hive_, loaded)) return error;
    store_ = std::move(loaded);
    hive_bytes_ = registry::export_reg(store_).size();
    if (hive_bytes_ > max_bytes_)
        log_line("registry: the hive holds " + std::to_string(hive_bytes_) + " bytes, over its bound of " +
                 std::to_string(max_bytes_) + "; changes that do not make it smaller fail until it is");
    return std::nullopt;
}

uint32_t RegistryService::persist(registry::Store &updated) {
    std::string text = registry::export_reg(updated);
    // a hive already over the bound (written before there was one) may still shrink
    if (text.size() > max_bytes_ && text.size() > hive_bytes_) {
        log_line("registry: change refused: the hive would hold " + std::to_string(text.size()) +
                 " bytes, over its bound of " + std::to_string(max_bytes_));
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    std::string reason;
    if (!registry::save_hive_text(text, hive_, &reason)) {
        log_line("registry: cannot save the hive, change not made: " + reason);
        return ERROR_CANTWRITE;
    }
    store_ = std::move(updated);
    hive_bytes_ = text.size();
    return ERROR_SUCCESS;
}

}  // namespace ce::server
