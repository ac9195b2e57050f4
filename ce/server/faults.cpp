#include "faults.h"

#include <algorithm>

namespace ce::server {

namespace {

constexpr const char16_t *kNamed[] = {u"device.activate", u"device.open",   u"device.deactivate",
                                      u"registry.create", u"registry.set",  u"window.create",
                                      u"event.create",    u"thread.create", u"gdi.surface",
                                      u"server.thread"};
constexpr std::u16string_view kIoctlPrefix = u"driver.ioctl.";

bool is_hex(std::u16string_view text) {
    return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

}  // namespace

bool Faults::is_known(const std::u16string &name) {
    if (std::find(std::begin(kNamed), std::end(kNamed), name) != std::end(kNamed)) return true;
    return name.starts_with(kIoctlPrefix) && is_hex(std::u16string_view(name).substr(kIoctlPrefix.size()));
}

void Faults::set(const std::u16string &name) {
    std::lock_guard lock(mutex_);
    active_.insert(name);
}

bool Faults::clear(const std::u16string &name) {
    std::lock_guard lock(mutex_);
    return active_.erase(name) == 1;
}

void Faults::clear_all() {
    std::lock_guard lock(mutex_);
    active_.clear();
}

bool Faults::active(const std::u16string &name) const {
    std::lock_guard lock(mutex_);
    return active_.count(name) == 1;
}

std::vector<std::u16string> Faults::list() const {
    std::lock_guard lock(mutex_);
    return {active_.begin(), active_.end()};
}

}  // namespace ce::server
