// The touch panel's stream driver: capture of raw touches for calibration, the mapping of raw touches
// to pointer input, and the right-button delay setting.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "calib_text.h"
#include "mapping.h"
#include "platform.h"

namespace ce::nrvusb {

class TouchDriver {
public:
    // calib_text: the driver key's "Calib" value (unreadable text gives kDefaultRange);
    // rbn_delay_ms: its "RBNDelay" value. The platform must outlive the driver.
    TouchDriver(Platform &platform, std::u16string_view calib_text, DWORD rbn_delay_ms);

    // One control request. Buffer sizes must be exact: none = 0 bytes, CALIBPOINT 12, CALIBDATA 56,
    // RBNDELAY 8, and a buffer of nonzero size must be present. On success returns true and sets
    // *returned to the bytes written to out. On failure returns false, sets *returned to 0 and *error to
    // ERROR_INVALID_PARAMETER (a size or buffer is wrong, or a CALIBDATA whose corners span no area) or
    // ERROR_NOT_SUPPORTED (an unknown code); neither the driver's state nor out changes.
    // returned and error may be null.
    //
    // IOCTL_TOUCH_START_CAPTURE arms the capture and drops a capture not yet read. The next pen-down is
    // captured: it and the rest of that touch move no pointer. IOCTL_TOUCH_GET_CAPTURE writes
    // CALIB_STATUS_READY with the raw point once captured, and CALIB_STATUS_PENDING with 0, 0 before; a
    // captured point stays readable until the next start. The capture belongs to the device, not to a
    // handle. IOCTL_TOUCH_SET_CALIB maps every later touch through the record's corners at once and
    // stores range_of_record() as the Calib text; a failed store does not fail the request.
    bool io_control(DWORD code, const BYTE *in, DWORD in_size, BYTE *out, DWORD out_size, DWORD *returned,
                    DWORD *error);

    // A capture armed and not yet taken is dropped: the one who asked for it has gone (its handle
    // closed), and the next touch must move the pointer again.
    void abandon_capture();

    // One sample from the panel: down is true while the finger is on it. The first down after an up is
    // a pen-down, further downs are moves, and the first up a pen-up; ups without a touch are ignored.
    void on_touch(bool down, std::int32_t raw_x, std::int32_t raw_y);

    // The range the driver maps with before a calibration, and the one it last stored after one.
    TouchRange range() const;

private:
    enum class Capture { idle, armed, captured };

    void get_capture(BYTE *out);
    void start_capture();
    bool set_calib(const BYTE *in);
    void get_rbn_delay(BYTE *out);
    void set_rbn_delay(const BYTE *in);

    Platform &platform_;
    // Keeps pointer reports in the order of the samples, without holding mutex_ while reporting.
    std::mutex touch_mutex_;
    // Keeps stored Calib texts in the order of the records, without holding mutex_ while storing.
    std::mutex store_mutex_;

    mutable std::mutex mutex_;
    TouchRange range_;
    Mapping mapping_;
    DWORD rbn_delay_ms_;
    Capture capture_ = Capture::idle;
    std::int32_t captured_x_ = 0;
    std::int32_t captured_y_ = 0;
    bool pen_down_ = false;
    // The current touch was captured: nothing of it reaches the pointer.
    bool swallowing_ = false;
};

}  // namespace ce::nrvusb
