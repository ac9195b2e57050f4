/*
 * Parses icon group resources, picks the image nearest a wanted size, and hands out icon handles
 * backed by a process-wide table. The table maps each handle value to shared, immutable pixels
 * under one mutex. Handles start above 0x1C0000 and rise by 4, so the first is 0x1C0004 and no
 * value is handed out twice. Because lookups return a shared_ptr, pixels being drawn stay alive
 * even if destroy_icon removes their handle meanwhile.
 */
#include "gwes/resources/icon.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace ce::resources {

namespace {

constexpr std::uint64_t kGroupHeader = 6;
constexpr std::uint64_t kGroupEntry = 14;

class IconTable {
public:
    HICON insert(IconPixels pixels) {
        std::lock_guard lock(mutex_);
        next_ += 4;
        icons_.emplace(next_, std::make_shared<const IconPixels>(std::move(pixels)));
        return reinterpret_cast<HICON>(next_);
    }
    std::shared_ptr<const IconPixels> find(HICON icon) {
        std::lock_guard lock(mutex_);
        auto it = icons_.find(reinterpret_cast<std::uintptr_t>(icon));
        return it == icons_.end() ? nullptr : it->second;
    }
    bool erase(HICON icon) {
        std::lock_guard lock(mutex_);
        return icons_.erase(reinterpret_cast<std::uintptr_t>(icon)) != 0;
    }

private:
    std::mutex mutex_;
    // Values of their own, far from other handles, so a wrong kind of handle is never taken for an icon.
    std::uintptr_t next_ = 0x1C0000;
    std::map<std::uintptr_t, std::shared_ptr<const IconPixels>> icons_;
};

IconTable &table() {
    static IconTable icons;
    return icons;
}

}  // namespace

// The group starts with a 6-byte header (reserved 0, type 1, count), then count entries of 14
// bytes each. An entry has width and height bytes where 0 means 256, bits per pixel at 6, image
// size at 8 and the RT_ICON id at 12. A count of 0 gives an empty list.
std::variant<std::vector<IconGroupEntry>, std::string> parse_icon_group(Bytes data) {
    auto reserved = read16(data, 0);
    auto kind = read16(data, 2);
    auto count = read16(data, 4);
    if (!reserved || !kind || !count) return std::string("icon group header cut short");
    if (*reserved != 0 || *kind != 1) return std::string("not an icon group");
    auto lines = slice(data, kGroupHeader, kGroupEntry * *count);
    if (!lines) return std::string("icon group lists more images than it holds");
    std::vector<IconGroupEntry> group;
    for (std::uint16_t i = 0; i < *count; ++i) {
        const std::uint8_t *p = lines->data() + kGroupEntry * i;
        IconGroupEntry entry;
        entry.width = p[0] ? p[0] : 256;
        entry.height = p[1] ? p[1] : 256;
        entry.bits = le16(p + 6);
        entry.bytes = le32(p + 8);
        entry.id = le16(p + 12);
        group.push_back(entry);
    }
    return group;
}

// Distance is |width - size| + |height - size|; on equal distance more bits wins, and on a full
// tie the earlier entry stays. For size 32, entries 16x16 at 8 bits, 32x32 at 4 and 32x32 at 32
// score 32, 0 and 0, so the 32-bit image wins. An empty group gives nothing.
std::optional<IconGroupEntry> best_icon(const std::vector<IconGroupEntry> &group, int size) {
    std::optional<IconGroupEntry> best;
    int best_distance = 0;
    for (const IconGroupEntry &entry : group) {
        const int distance = std::abs(entry.width - size) + std::abs(entry.height - size);
        if (!best || distance < best_distance || (distance == best_distance && entry.bits > best->bits)) {
            best = entry;
            best_distance = distance;
        }
    }
    return best;
}

HICON make_icon(IconPixels pixels) { return table().insert(std::move(pixels)); }

std::shared_ptr<const IconPixels> icon_pixels(HICON icon) { return table().find(icon); }

bool destroy_icon(HICON icon) { return table().erase(icon); }

}  // namespace ce::resources
