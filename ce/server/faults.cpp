/*
 * Holds the fault names and the set of faults now active. The fixed names sit in kNamed, each with
 * a note of who sees its failure. is_known also accepts driver.ioctl. followed by a hex code. set,
 * clear, active and list share one mutex over the active set. set takes any name; is_known is a
 * separate check.
 */
#include "faults.h"

#include <algorithm>

namespace ce::server {

namespace {

constexpr FaultSwitch kNamed[] = {
    {u"device.activate", "for any caller, cedev included"},
    {u"device.open", "for any caller, cedev included"},
    {u"device.deactivate", "for any caller, cedev included"},
    {u"registry.create", "for programs, not cedev"},
    {u"registry.set", "for programs, not cedev"},
    {u"registry.save", "holds every save of the hive until it is cleared, cedev's included"},
    {u"window.create", "for programs started after it is set"},
    {u"event.create", "for programs started after it is set"},
    {u"thread.create", "for programs started after it is set"},
    {u"gdi.surface", "for programs started after it is set"},
    {u"server.thread", "the server's own threads: a connection's or a process's watcher"},
};
constexpr std::u16string_view kIoctlPrefix = u"driver.ioctl.";

// One to eight lowercase hex digits: "1a2b" passes, while "", "1A2B", "0x10" and a nine-digit code
// fail.
bool is_hex(std::u16string_view text) {
    return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

}  // namespace

std::span<const FaultSwitch> Faults::switches() { return kNamed; }

bool Faults::is_known(const std::u16string &name) {
    // An exact, case-sensitive match against the fixed names.
    if (std::any_of(std::begin(kNamed), std::end(kNamed), [&](const FaultSwitch &s) { return s.name == name; }))
        return true;
    // e.g. "driver.ioctl.222004" is known; "driver.ioctl." alone and "driver.ioctl.xyz" are not.
    return name.starts_with(kIoctlPrefix) && is_hex(std::u16string_view(name).substr(kIoctlPrefix.size()));
}

void Faults::set(const std::u16string &name) {
    std::lock_guard lock(mutex_);
    // Setting an active fault again changes nothing, since the set holds each name once.
    active_.insert(name);
}

bool Faults::clear(const std::u16string &name) {
    std::lock_guard lock(mutex_);
    // False when the fault was not set.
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
    // std::set keeps the names sorted, so the list comes back in sorted order.
    return {active_.begin(), active_.end()};
}

}  // namespace ce::server
