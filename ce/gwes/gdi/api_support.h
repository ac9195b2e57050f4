// Shared by the Win32 calls of GDI: handle look-ups that set the last error when they fail.
#pragma once

#include <memory>

#include "gwes/gdi/objects.h"
#include "winbase.h"
#include "winerror.h"

namespace ce::gdi {

inline std::shared_ptr<DeviceContext> find_dc(HDC hdc) {
    auto dc = object_table().find_as<DeviceContext>(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

template <class T>
std::shared_ptr<T> find_object(const void *handle) {
    auto object = object_table().find_as<T>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Colours of the system colour indexes, with or without SYS_COLOR_INDEX_FLAG; false for others.
bool system_color(int index, COLORREF *color);

}  // namespace ce::gdi
