// The device's clipboard: one text, held while the server runs, so every boot starts it empty.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace ce::server {

class Clipboard {
public:
    // The most it holds: 64 KiB of UTF-16.
    static constexpr std::size_t kMaxUnits = (64u << 10) / sizeof(char16_t);

    // False, keeping the text it had, when text is longer than kMaxUnits.
    bool set_text(std::u16string_view text) {
        if (text.size() > kMaxUnits) return false;
        std::lock_guard lock(mutex_);
        text_ = text;
        return true;
    }

    std::u16string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::u16string text_;
};

}  // namespace ce::server
