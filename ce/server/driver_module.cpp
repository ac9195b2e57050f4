/*
 * Loads a stream driver's shared object with dlopen and fills its StreamEntries by looking up each
 * entry point as the name prefix plus a fixed suffix. The five stream entries are required, and
 * the first one missing ends the load with ERROR_PROC_NOT_FOUND and a reason naming it.
 * _PanelReport may be absent and stays null. The DriverModule owns the handle and dlcloses it when
 * destroyed, so its entry pointers must not be called after it is gone.
 */
#include "driver_module.h"

#include <dlfcn.h>

#include "kernel/text.h"
#include "winerror.h"

namespace ce::server {

namespace {

// dlsym yields null for an absent symbol, so a failed lookup leaves target null rather than stale.
template <class F> bool resolve(void *handle, const std::string &name, F &target) {
    target = reinterpret_cast<F>(::dlsym(handle, name.c_str()));
    return target != nullptr;
}

}  // namespace

std::unique_ptr<DriverModule> DriverModule::load(const std::filesystem::path &file, const std::u16string &prefix,
                                                 uint32_t *error, std::string *reason) {
    // RTLD_LOCAL keeps each driver's copy of the platform calls to itself
    void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        *error = ERROR_BAD_EXE_FORMAT;
        *reason = why ? why : "not a loadable object";
        return nullptr;
    }
    // From here the module owns the handle, so each early return below destroys it and unloads the
    // object.
    auto module = std::make_unique<DriverModule>(handle);
    std::string p = utf16_to_utf8(prefix);
    StreamEntries &e = module->entries_;
    // Every resolve runs as the list is built, in order; the loop then reports the first missing
    // one, e.g. prefix NRV without NRV_Open gives "entry point NRV_Open missing".
    for (auto [ok, name] : {std::pair{resolve(handle, p + "_Init", e.init), "_Init"},
                            std::pair{resolve(handle, p + "_Deinit", e.deinit), "_Deinit"},
                            std::pair{resolve(handle, p + "_Open", e.open), "_Open"},
                            std::pair{resolve(handle, p + "_Close", e.close), "_Close"},
                            std::pair{resolve(handle, p + "_IOControl", e.io_control), "_IOControl"}}) {
        if (!ok) {
            *error = ERROR_PROC_NOT_FOUND;
            *reason = "entry point " + p + name + " missing";
            return nullptr;
        }
    }
    // The result is ignored: a driver that serves no panel keeps panel_report null.
    resolve(handle, p + "_PanelReport", e.panel_report);
    return module;
}

DriverModule::~DriverModule() { ::dlclose(handle_); }

}  // namespace ce::server
