// ParseCalibText on the buffer the settings program reads the stored calibration into: 52 units
// holding the preset, the value's bytes (at most 104) copied over its start, and a 53rd unit that
// stays zero. The buffer is allocated to its exact size, so any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "CalibText.h"
#include "fuzz_check.h"

namespace {

constexpr size_t kBufferUnits = 52;
constexpr char16_t kPreset[] = u"0x0000,0x0000,0x0064,0x0064,0x0000,0x0000,0x0000 ";
constexpr UINT kUntouched = 0xA5A5A5A5u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kBufferUnits * sizeof(WCHAR)) return 0;
    auto buffer = std::make_unique<WCHAR[]>(kBufferUnits + 1);
    std::memcpy(buffer.get(), kPreset, sizeof kPreset);
    std::memcpy(buffer.get(), data, size);

    UINT fields[CALIB_FIELDS];
    for (UINT &field : fields) field = kUntouched;
    int converted = ParseCalibText(buffer.get(), fields);
    if (converted < -1 || converted > CALIB_FIELDS)
        fuzz::fail("fields converted", "-1 to 7", std::to_string(converted));
    for (int i = converted < 0 ? 0 : converted; i < CALIB_FIELDS; ++i) {
        if (fields[i] != kUntouched)
            fuzz::fail("field " + std::to_string(i) + " after the " + std::to_string(converted) + " converted",
                       "left as it was", "set to " + std::to_string(fields[i]));
    }
    return 0;
}
