// FindResourceW and its kin, LoadStringW, LoadBitmapW and LoadIconW over the program's resources.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "gwes/gdi/gdi.h"
#include "gwes/resources/icon.h"
#include "gwes/resources/program_resources.h"
#include "gwes/resources/string_table.h"
#include "kernel/text.h"
#include "windows.h"

namespace {

using ce::resources::Bytes;
using ce::resources::LookupFailure;
using ce::resources::ResourceEntry;
using ce::resources::ResourceImage;
using ce::resources::ResourceName;

// The device's large icons.
constexpr int kIconSize = 32;

// The resources of a module: only the program itself has any. Null with the error set.
const ResourceImage *image_of(HMODULE module) {
    // A null module and the program's own handle both mean the program; any other module has no
    // resources here.
    if (module && module != GetModuleHandleW(NULL)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    const ResourceImage &image = ce::resources::program_resources();
    // An image that is absent or was refused as damaged has no entries and is treated the same as
    // a foreign module.
    if (image.entries().empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return &image;
}

// MAKEINTRESOURCEW(n), "#n" or a name.
std::optional<ResourceName> name_from(LPCWSTR text) {
    // An integer resource carries its id in the low word of the pointer.
    if (IS_INTRESOURCE(text)) return ResourceName::ordinal(LOWORD(reinterpret_cast<ULONG_PTR>(text)));
    std::u16string_view view = ce::wide_view(text);
    // An empty string names nothing; find_entry reports it as a missing type or name.
    if (view.empty()) return std::nullopt;
    // At most five digits after '#' keeps id below 100000, so the unsigned sum cannot overflow.
    // "#70000" then fails the 0xFFFF test and, like "#12a", is looked up as a string name.
    if (view.front() == u'#' && view.size() > 1 && view.size() <= 6) {
        unsigned id = 0;
        bool digits = true;
        for (char16_t c : view.substr(1)) {
            digits = digits && c >= u'0' && c <= u'9';
            // id keeps accumulating past a non-digit, but it is used only when every character was
            // a digit.
            id = id * 10 + (c - u'0');
        }
        if (digits && id <= 0xFFFF) return ResourceName::ordinal(static_cast<std::uint16_t>(id));
    }
    return ResourceName::string(std::u16string(view));
}

DWORD error_of(LookupFailure failure) {
    switch (failure) {
    case LookupFailure::no_type: return ERROR_RESOURCE_TYPE_NOT_FOUND;
    case LookupFailure::no_name: return ERROR_RESOURCE_NAME_NOT_FOUND;
    case LookupFailure::no_language: return ERROR_RESOURCE_LANG_NOT_FOUND;
    }
    // Reached only for a value outside the enum.
    return ERROR_RESOURCE_NAME_NOT_FOUND;
}

const ResourceEntry *find_entry(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<WORD> language) {
    const ResourceImage *image = image_of(module);
    if (!image) return nullptr;
    std::optional<ResourceName> type_name = name_from(type);
    std::optional<ResourceName> entry_name = name_from(name);
    if (!type_name || !entry_name) {
        // A bad type is reported ahead of a bad name.
        SetLastError(!type_name ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto found = image->find(*type_name, *entry_name, language);
    if (auto *failure = std::get_if<LookupFailure>(&found)) {
        SetLastError(error_of(*failure));
        return nullptr;
    }
    return std::get<const ResourceEntry *>(found);
}

// The entry a resource handle names, or null with the error set.
const ResourceEntry *entry_of(HMODULE module, HRSRC resource) {
    const ResourceImage *image = image_of(module);
    if (!image) return nullptr;
    // A resource handle is the entry's address; owns refuses any pointer outside this image's
    // entries before it is used.
    auto *entry = reinterpret_cast<const ResourceEntry *>(resource);
    if (!image->owns(entry)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return entry;
}

// LoadIconW gives one handle per icon for the life of the process, as Win32 does for shared icons.
class SharedIcons {
public:
    // Maps each icon group entry to the one handle LoadIconW returns for it.
    HICON find(const ResourceEntry *group) {
        std::lock_guard lock(mutex_);
        auto it = icons_.find(group);
        return it == icons_.end() ? nullptr : it->second;
    }
    HICON keep(const ResourceEntry *group, HICON icon) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = icons_.emplace(group, icon);
        // When two threads decode the same group at once, the later insertion loses. Its new
        // handle is destroyed and the stored one is returned, so every caller gets the same
        // handle.
        if (!inserted) ce::resources::destroy_icon(icon);
        return it->second;
    }
    bool shared(HICON icon) {
        std::lock_guard lock(mutex_);
        return std::any_of(icons_.begin(), icons_.end(), [icon](const auto &item) { return item.second == icon; });
    }

private:
    std::mutex mutex_;
    std::map<const ResourceEntry *, HICON> icons_;
};

SharedIcons &shared_icons() {
    static SharedIcons icons;
    return icons;
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    // FindResourceW takes the name before the type, while find_entry takes the type before the
    // name.
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(find_entry(hModule, lpType, lpName, std::nullopt)));
}

HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(find_entry(hModule, lpType, lpName, wLanguage)));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntry *entry = entry_of(hModule, hResInfo);
    // The data handle is the address of the entry's bytes inside the linked image. LockResource
    // returns it unchanged, and FreeResource has nothing to release.
    return entry ? const_cast<std::uint8_t *>(entry->data.data()) : nullptr;
}

LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntry *entry = entry_of(hModule, hResInfo);
    return entry ? static_cast<DWORD>(entry->data.size()) : 0;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int nBufferMax) {
    if (!lpBuffer || nBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Clearing the buffer first leaves an empty string on every later failure.
    if (nBufferMax > 0) lpBuffer[0] = 0;
    const ResourceEntry *block =
        find_entry(hInstance, RT_STRING, MAKEINTRESOURCEW(ce::resources::string_block_of(uID)), std::nullopt);
    if (!block) return 0;
    std::optional<Bytes> chars = ce::resources::string_in_block(block->data, ce::resources::string_index_of(uID));
    // An empty slot in a block is reported as a missing string, as is an index the block does not
    // hold.
    if (!chars || chars->empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const int length = static_cast<int>(chars->size() / 2);
    // With a zero size, the buffer receives a pointer to the read-only characters in the image,
    // which are not nul-terminated, and the full length is returned.
    if (nBufferMax == 0) {
        *reinterpret_cast<LPCWSTR *>(lpBuffer) = reinterpret_cast<LPCWSTR>(chars->data());
        return length;
    }
    // Truncates to leave room for the nul: a 10-character string into a buffer of 4 copies 3 and
    // returns 3.
    const int copied = std::min(length, nBufferMax - 1);
    std::memcpy(lpBuffer, chars->data(), static_cast<std::size_t>(copied) * sizeof(WCHAR));
    lpBuffer[copied] = 0;
    return copied;
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    const ResourceEntry *entry = find_entry(hInstance, RT_BITMAP, lpBitmapName, std::nullopt);
    if (!entry) return nullptr;
    auto decoded = ce::resources::decode_bitmap(entry->data);
    // Any decoding failure becomes ERROR_BAD_FORMAT, and the reason text is dropped.
    if (!std::holds_alternative<ce::gdi::Surface>(decoded)) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return ce::gdi::create_bitmap(std::make_shared<ce::gdi::Surface>(std::move(std::get<ce::gdi::Surface>(decoded))));
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    const ResourceEntry *group = find_entry(hInstance, RT_GROUP_ICON, lpIconName, std::nullopt);
    if (!group) return nullptr;
    // A group loaded before returns its shared handle without decoding again.
    if (HICON icon = shared_icons().find(group)) return icon;
    auto lines = ce::resources::parse_icon_group(group->data);
    auto *list = std::get_if<std::vector<ce::resources::IconGroupEntry>>(&lines);
    // A group that fails to parse or lists no images yields no best entry.
    std::optional<ce::resources::IconGroupEntry> best = list ? ce::resources::best_icon(*list, kIconSize) : std::nullopt;
    if (!best) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    // The images of a group are in its language.
    const ResourceEntry *image =
        find_entry(hInstance, RT_ICON, MAKEINTRESOURCEW(best->id), group->language);
    // Falls back to the usual language order when the group's language holds no image of that id.
    if (!image) image = find_entry(hInstance, RT_ICON, MAKEINTRESOURCEW(best->id), std::nullopt);
    if (!image) return nullptr;
    auto pixels = ce::resources::decode_icon_image(image->data);
    if (!std::holds_alternative<ce::resources::IconPixels>(pixels)) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    HICON icon = ce::resources::make_icon(std::move(std::get<ce::resources::IconPixels>(pixels)));
    return shared_icons().keep(group, icon);
}

BOOL WINAPI DestroyIcon(HICON hIcon) {
    // Only handles present in the icon table are accepted; a shared one reports success but stays
    // valid.
    if (!ce::resources::icon_pixels(hIcon)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A shared icon stays for the life of the process.
    if (!shared_icons().shared(hIcon)) ce::resources::destroy_icon(hIcon);
    return TRUE;
}

}  // extern "C"
