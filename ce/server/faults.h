// Platform calls made to fail on demand (cedev fault), so that every failure path of the programs
// can be driven from a test; registry.save makes the hive's saves wait instead, so that a test can
// see what the registry does while one is under way. A fault stays set until it is cleared.
#pragma once

#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ce::server {

// A platform call that a fault can make fail, and who sees the failure.
struct FaultSwitch {
    std::u16string_view name;
    const char *scope;
};

class Faults {
public:
    // Every named fault (cedev help and cedev fault list them from here), and the pattern of the driver's.
    static std::span<const FaultSwitch> switches();
    static constexpr std::u16string_view kIoctlPattern = u"driver.ioctl.<code in hex>";
    // The names a fault may have; driver.ioctl.<code in hex> for any code.
    static bool is_known(const std::u16string &name);

    void set(const std::u16string &name);
    bool clear(const std::u16string &name);
    void clear_all();
    bool active(const std::u16string &name) const;
    std::vector<std::u16string> list() const;

private:
    mutable std::mutex mutex_;
    std::set<std::u16string> active_;
};

}  // namespace ce::server
