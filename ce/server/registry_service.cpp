#include "registry_service.h"

#include "log.h"
#include "winerror.h"

namespace ce::server {

std::optional<registry::ParseError> RegistryService::load() {
    std::lock_guard lock(mutex_);
    registry::Store loaded;
    if (auto error = registry::load_hive(hive_, loaded)) return error;
    store_ = std::move(loaded);
    saved_text_ = registry::export_reg(store_);
    if (saved_text_.size() > max_bytes_)
        log_line("registry: the hive holds " + std::to_string(saved_text_.size()) + " bytes, over its bound of " +
                 std::to_string(max_bytes_) + "; changes that do not make it smaller fail until it is");
    return std::nullopt;
}

uint32_t RegistryService::persist() {
    std::string text = registry::export_reg(store_);
    // a hive already over the bound (written before there was one) may still shrink
    if (text.size() > max_bytes_ && text.size() > saved_text_.size()) {
        log_line("registry: change refused: the hive would hold " + std::to_string(text.size()) +
                 " bytes, over its bound of " + std::to_string(max_bytes_));
        restore();
        return ERROR_NOT_ENOUGH_QUOTA;
    }
    std::string reason;
    if (!registry::save_hive_text(text, hive_, &reason)) {
        log_line("registry: cannot save the hive, change not made: " + reason);
        restore();
        return ERROR_CANTWRITE;
    }
    saved_text_ = std::move(text);
    return ERROR_SUCCESS;
}

void RegistryService::restore() {
    registry::Store restored;
    if (auto error = registry::import_reg(restored, saved_text_)) {
        log_line("registry: the hive's own text did not parse: " + error->reason);
        return;
    }
    store_ = std::move(restored);
}

}  // namespace ce::server
