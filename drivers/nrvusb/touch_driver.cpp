/*
 * Implements TouchDriver: io_control dispatches the calibration tool's requests, and on_touch
 * turns panel samples into pointer events. mutex_ guards the mapping, range, capture state, pen
 * state and delay that both paths share. on_touch holds touch_mutex_ for its whole run, so samples
 * are handled and reported one at a time in arrival order. A capture goes from idle to armed on
 * START_CAPTURE and to captured on the next pen-down; the stroke that made the capture is
 * swallowed until the pen lifts.
 */
#include "touch_driver.h"

#include <cstring>

namespace ce::nrvusb {

namespace {

struct Sizes {
    DWORD in;
    DWORD out;
};

// Each supported code has exact input and output sizes; any other length is refused before a
// buffer is touched.
std::optional<Sizes> sizes_of(DWORD code) {
    switch (code) {
    case IOCTL_TOUCH_GET_CAPTURE: return Sizes{0, sizeof(CALIBPOINT)};
    case IOCTL_TOUCH_START_CAPTURE: return Sizes{0, 0};
    case IOCTL_TOUCH_SET_CALIB: return Sizes{sizeof(CALIBDATA), 0};
    case IOCTL_TOUCH_GET_RBNDELAY: return Sizes{0, sizeof(RBNDELAY)};
    case IOCTL_TOUCH_SET_RBNDELAY: return Sizes{sizeof(RBNDELAY), 0};
    default: return std::nullopt;
    }
}

bool fail(DWORD code, DWORD *returned, DWORD *error) {
    if (returned) *returned = 0;
    if (error) *error = code;
    return false;
}

// Buffers arrive as plain bytes with no alignment promised; records are copied, never cast in place.
template <typename Record>
Record read_record(const BYTE *in) {
    Record record;
    std::memcpy(&record, in, sizeof record);
    return record;
}

template <typename Record>
void write_record(BYTE *out, const Record &record) {
    std::memcpy(out, &record, sizeof record);
}

}  // namespace

TouchDriver::TouchDriver(Platform &platform, std::u16string_view calib_text, DWORD rbn_delay_ms)
    : platform_(platform),
      range_(parse_calib_text(calib_text).value_or(kDefaultRange)),
      mapping_(Mapping::from_range(range_)),
      rbn_delay_ms_(rbn_delay_ms) {}

bool TouchDriver::io_control(DWORD code, const BYTE *in, DWORD in_size, BYTE *out, DWORD out_size, DWORD *returned,
                             DWORD *error) {
    const auto sizes = sizes_of(code);
    if (!sizes) return fail(ERROR_NOT_SUPPORTED, returned, error);
    // A nonzero size with a null buffer is refused as well.
    if (in_size != sizes->in || out_size != sizes->out || (in_size > 0 && !in) || (out_size > 0 && !out)) {
        return fail(ERROR_INVALID_PARAMETER, returned, error);
    }
    switch (code) {
    case IOCTL_TOUCH_GET_CAPTURE: get_capture(out); break;
    case IOCTL_TOUCH_START_CAPTURE: start_capture(); break;
    case IOCTL_TOUCH_SET_CALIB:
        // Refused when the four corners do not span an area, leaving the previous mapping in
        // force.
        if (!set_calib(in)) return fail(ERROR_INVALID_PARAMETER, returned, error);
        break;
    case IOCTL_TOUCH_GET_RBNDELAY: get_rbn_delay(out); break;
    case IOCTL_TOUCH_SET_RBNDELAY: set_rbn_delay(in); break;
    }
    // Reports the fixed output size, which is 0 for the requests that return nothing.
    if (returned) *returned = sizes->out;
    return true;
}

void TouchDriver::get_capture(BYTE *out) {
    // Pending until a touch is captured. Once captured, every read returns the same point until
    // START_CAPTURE arms a new capture.
    CALIBPOINT point{CALIB_STATUS_PENDING, 0, 0};
    {
        std::lock_guard lock(mutex_);
        if (capture_ == Capture::captured) point = CALIBPOINT{CALIB_STATUS_READY, captured_x_, captured_y_};
    }
    write_record(out, point);
}

void TouchDriver::start_capture() {
    std::lock_guard lock(mutex_);
    capture_ = Capture::armed;
}

void TouchDriver::abandon_capture() {
    std::lock_guard lock(mutex_);
    // Only an armed capture is dropped; a point already captured stays readable.
    if (capture_ == Capture::armed) capture_ = Capture::idle;
}

bool TouchDriver::set_calib(const BYTE *in) {
    const auto record = read_record<CALIBDATA>(in);
    const auto mapping = Mapping::from_record(record);
    if (!mapping) return false;
    // The fit and the range are computed before any lock is taken.
    const TouchRange range = range_of_record(record);

    // Held across both the swap and the registry write, so concurrent calibrations store their
    // texts in the order in which their mappings took effect.
    std::lock_guard store_lock(store_mutex_);
    {
        std::lock_guard lock(mutex_);
        mapping_ = *mapping;
        range_ = range;
    }
    // The request still succeeds when the registry refuses: the mapping is already in force.
    platform_.store_calib_text(format_calib_text(range));
    return true;
}

void TouchDriver::get_rbn_delay(BYTE *out) {
    RBNDELAY delay{0, 0};
    {
        std::lock_guard lock(mutex_);
        // Only the delay is reported; the record's other field stays 0.
        delay.dwDelayMs = rbn_delay_ms_;
    }
    write_record(out, delay);
}

void TouchDriver::set_rbn_delay(const BYTE *in) {
    const auto delay = read_record<RBNDELAY>(in);
    std::lock_guard lock(mutex_);
    rbn_delay_ms_ = delay.dwDelayMs;
}

void TouchDriver::on_touch(bool down, std::int32_t raw_x, std::int32_t raw_y) {
    std::lock_guard touch_lock(touch_mutex_);
    // Read before mutex_ is taken, so this platform call never runs under the lock that requests
    // share.
    const ScreenSize screen = platform_.screen_size();
    PointerEvent event = PointerEvent::move;
    ScreenPoint point;
    {
        std::lock_guard lock(mutex_);
        // The first down sample of a stroke is the pen-down; an armed capture takes it instead of
        // the pointer.
        if (down && !pen_down_) {
            pen_down_ = true;
            if (capture_ == Capture::armed) {
                capture_ = Capture::captured;
                captured_x_ = raw_x;
                captured_y_ = raw_y;
                swallowing_ = true;
                return;
            }
            event = PointerEvent::down;
        } else if (down) {
            // Moves of a stroke that made a capture are dropped.
            if (swallowing_) return;
        } else if (pen_down_) {
            pen_down_ = false;
            if (swallowing_) {
                swallowing_ = false;
                return;
            }
            event = PointerEvent::up;
        } else {
            // A lift with no pen down, such as a repeated up sample, is ignored.
            return;
        }
        // The pen state is still tracked on an invalid screen; only the report is skipped.
        if (!screen.valid()) return;
        point = mapping_.to_screen(raw_x, raw_y, screen);
    }
    // Reported outside mutex_ but inside touch_mutex_, so requests are not blocked by this call
    // and events keep their order.
    platform_.report_pointer(point, screen, event);
}

TouchRange TouchDriver::range() const {
    std::lock_guard lock(mutex_);
    return range_;
}

}  // namespace ce::nrvusb
