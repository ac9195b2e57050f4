// The .reg reader on any bytes, applied to a registry that already holds keys and values:
// a refused file leaves it exactly as it was, and an accepted one leaves a registry whose export
// reads back into an empty registry as the same export.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "registry/hive.h"

namespace {

using ce::registry::Store;

// Something to damage: nested keys, every value form, a default value.
constexpr std::string_view kBase = R"(REGEDIT4

[HKEY_LOCAL_MACHINE\Drivers\BuiltIn\NRVUSB]
@="touch"
"Dll"="nrvusb.dll"
"Prefix"="NRV"
"Index"=dword:00000001
"Raw"=hex:00,01,fe,ff
"Multi"=hex(7):61,00,00,00,00,00

[HKEY_CURRENT_USER\Software\Nrv]
"Calib"="0x0000,0x0000,0x0064,0x0064,0x0000,0x0000,0x0000"
)";

const Store &base() {
    static const Store store = [] {
        Store s;
        if (auto error = ce::registry::import_reg(s, kBase)) fuzz::fail("base registry", "imported", error->reason);
        return s;
    }();
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    Store store = base();
    const std::string before = ce::registry::export_reg(store);
    auto error = ce::registry::import_reg(store, bytes);
    const std::string after = ce::registry::export_reg(store);
    if (error) {
        fuzz::expect_equal("refused import (line " + std::to_string(error->line) + ": " + error->reason +
                               ") changed the registry",
                           before, after);
        return 0;
    }
    Store again;
    if (auto reread = ce::registry::import_reg(again, after)) {
        fuzz::fail("export of an imported registry read back", "accepted",
                   "line " + std::to_string(reread->line) + ": " + reread->reason);
    }
    fuzz::expect_equal("export read back into an empty registry", after, ce::registry::export_reg(again));
    return 0;
}
