/*
 * Names the Win32 error codes the device answers with, from one table kept in this file. find
 * scans the table for a code, and error_name, error_label, describe_error and error_json build on
 * it. Each of them falls back to the bare number when the code has no row.
 */
#include "win32_error.h"

#include <algorithm>
#include <iterator>

#include "winerror.h"

namespace ce::cli {

namespace {

// One row holds the code, its macro's spelling and an optional plain-words meaning that messages
// put before the name.
struct NamedError {
    std::uint32_t code;
    std::string_view name;
    std::string_view meaning;  // for messages; empty when the name says it
};

// The name comes from the header's own macro, so that a name and its code cannot drift apart.
#define NAMED(code, meaning) NamedError{code, #code, meaning}

// The # operator spells the macro argument as written, before it expands to its number, so each
// row's name is the header's macro name. Lookup needs no order, and a code added here gains a name
// and, given a meaning, a longer message.
constexpr NamedError kErrors[] = {
    NAMED(ERROR_SUCCESS, ""),
    NAMED(ERROR_INVALID_FUNCTION, ""),
    NAMED(ERROR_FILE_NOT_FOUND, "not found"),
    NAMED(ERROR_PATH_NOT_FOUND, "path not found"),
    NAMED(ERROR_ACCESS_DENIED, "access denied"),
    NAMED(ERROR_INVALID_HANDLE, "invalid handle"),
    NAMED(ERROR_NOT_ENOUGH_MEMORY, ""),
    NAMED(ERROR_BAD_FORMAT, "bad format"),
    NAMED(ERROR_OUTOFMEMORY, ""),
    NAMED(ERROR_NOT_READY, ""),
    NAMED(ERROR_GEN_FAILURE, ""),
    NAMED(ERROR_SHARING_VIOLATION, ""),
    NAMED(ERROR_NOT_SUPPORTED, ""),
    NAMED(ERROR_DEV_NOT_EXIST, ""),
    NAMED(ERROR_FILE_EXISTS, ""),
    NAMED(ERROR_INVALID_PARAMETER, "invalid parameter"),
    NAMED(ERROR_BROKEN_PIPE, ""),
    NAMED(ERROR_INSUFFICIENT_BUFFER, ""),
    NAMED(ERROR_INVALID_NAME, ""),
    NAMED(ERROR_MOD_NOT_FOUND, ""),
    NAMED(ERROR_PROC_NOT_FOUND, ""),
    NAMED(ERROR_DIR_NOT_EMPTY, ""),
    NAMED(ERROR_ALREADY_EXISTS, ""),
    NAMED(ERROR_BAD_EXE_FORMAT, "not a program of this device"),
    NAMED(ERROR_ENVVAR_NOT_FOUND, ""),
    NAMED(ERROR_FILENAME_EXCED_RANGE, "name or command line too long"),
    NAMED(ERROR_MORE_DATA, "larger than one reply can carry (16 MiB)"),
    NAMED(ERROR_NO_MORE_ITEMS, ""),
    NAMED(ERROR_BADKEY, ""),
    NAMED(ERROR_CANTOPEN, ""),
    NAMED(ERROR_CANTREAD, ""),
    NAMED(ERROR_CANTWRITE, "the registry could not be saved"),
    NAMED(ERROR_KEY_DELETED, ""),
    NAMED(ERROR_SERVICE_NOT_ACTIVE, ""),
    NAMED(ERROR_NO_MORE_USER_HANDLES, ""),
    NAMED(ERROR_INVALID_WINDOW_HANDLE, ""),
    NAMED(ERROR_TLW_WITH_WSCHILD, ""),
    NAMED(ERROR_CANNOT_FIND_WND_CLASS, ""),
    NAMED(ERROR_CLASS_ALREADY_EXISTS, ""),
    NAMED(ERROR_CLASS_DOES_NOT_EXIST, ""),
    NAMED(ERROR_CLASS_HAS_WINDOWS, ""),
    NAMED(ERROR_CONTROL_ID_NOT_FOUND, ""),
    NAMED(ERROR_INVALID_THREAD_ID, ""),
    NAMED(ERROR_DEVICE_REMOVED, ""),
    NAMED(ERROR_RESOURCE_DATA_NOT_FOUND, ""),
    NAMED(ERROR_RESOURCE_TYPE_NOT_FOUND, ""),
    NAMED(ERROR_RESOURCE_NAME_NOT_FOUND, ""),
    NAMED(ERROR_RESOURCE_LANG_NOT_FOUND, ""),
    NAMED(ERROR_NOT_ENOUGH_QUOTA, "the registry would pass its size bound"),
    NAMED(ERROR_DEVICE_IN_USE, ""),
    NAMED(ERROR_DEVICE_NOT_AVAILABLE, ""),
};

#undef NAMED

// A linear scan that returns the first row with the code. For a code with no row it returns
// nullptr, which the callers turn into the numeric fallback.
const NamedError *find(std::uint32_t code) {
    const auto *found = std::find_if(std::begin(kErrors), std::end(kErrors),
                                     [code](const NamedError &e) { return e.code == code; });
    return found == std::end(kErrors) ? nullptr : found;
}

}  // namespace

std::string_view error_name(std::uint32_t code) {
    const NamedError *error = find(code);
    return error ? error->name : std::string_view();
}

std::string error_label(std::uint32_t code) {
    const std::string_view name = error_name(code);
    if (name.empty()) return "error " + std::to_string(code);
    return std::string(name) + " (" + std::to_string(code) + ")";
}

std::string describe_error(std::uint32_t code) {
    const NamedError *error = find(code);
    // ERROR_ACCESS_DENIED has a meaning, so it gets "access denied: " before its label.
    // ERROR_NOT_SUPPORTED has none and gets its label alone.
    if (!error || error->meaning.empty()) return error_label(code);
    return std::string(error->meaning) + ": " + error_label(code);
}

Json error_json(std::uint32_t code) {
    const std::string_view name = error_name(code);
    // For an unlisted code, name is a JSON null rather than an empty string.
    return {{"code", code}, {"name", name.empty() ? Json(nullptr) : Json(name)}};
}

}  // namespace ce::cli
