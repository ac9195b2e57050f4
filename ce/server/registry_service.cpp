#include "registry_service.h"

#include "log.h"
#include "winerror.h"

namespace ce::server {

std::optional<registry::ParseError> RegistryService::load() {
    std::lock_guard lock(mutex_);
    registry::Store loaded;
    if (auto error = registry::load_hive(hive_, loaded)) return error;
    store_ = std::move(loaded);
    return std::nullopt;
}

uint32_t RegistryService::persist() {
    std::string reason;
    if (registry::save_hive(store_, hive_, &reason)) return ERROR_SUCCESS;
    log_line("registry: cannot save the hive, change undone: " + reason);
    registry::Store restored;
    if (!registry::load_hive(hive_, restored)) store_ = std::move(restored);
    return ERROR_CANTWRITE;
}

}  // namespace ce::server
