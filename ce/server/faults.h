// Platform calls made to fail on demand (cedev fault), so that every failure path of the programs
// can be driven from a test. A fault stays set until it is cleared.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ce::server {

class Faults {
public:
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
