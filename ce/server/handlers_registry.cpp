// Handlers of the registry requests. Every change is on disk (in the registry's journal) before its
// reply leaves.
#include <mutex>

#include "handlers.h"
#include "registry/journal.h"
#include "server.h"
#include "winerror.h"
#include "winreg.h"

namespace ce::server {

namespace {

using registry::Edit;
using registry::Root;
using registry::Store;

// Registry values are capped so that one client cannot make the hive unloadable.
constexpr size_t kMaxValueBytes = 1u << 20;

std::optional<Root> root_of(uint32_t handle) { return registry::root_from_handle(handle); }

// The registry faults are for the device's programs: cedev and the tests must still be able to
// set up and inspect the registry while one is set.
bool faulted(Client &client, const char16_t *fault) {
    return !client.is_tool && client.server.faults().active(fault);
}

// Whether the key a program holds open is still there: the key at the path must be the one it was
// given (id 0 takes whatever key the path names). A key that was deleted stays deleted for its
// handles, even once another key has its name: nothing is written into the new one through them.
// Windows CE's page "RegDeleteKey (Windows CE 5.0)" asks programs not to delete a key that one has
// open but says nothing of what happens when one does; the device then answers as Windows does.
uint32_t check_key(const Store &store, Root root, std::u16string_view path, uint64_t key) {
    if (key == 0) return ERROR_SUCCESS;
    return store.key_id(root, path) == key ? uint32_t{ERROR_SUCCESS} : uint32_t{ERROR_KEY_DELETED};
}

std::u16string below(const std::u16string &path, const std::u16string &subkey) {
    if (subkey.empty()) return path;
    if (path.empty()) return subkey;
    return path + u'\\' + subkey;
}

}  // namespace

protocol::RegCreateKeyReply handle(Client &client, const protocol::RegCreateKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    if (faulted(client, u"registry.create")) return {ERROR_GEN_FAILURE};
    std::u16string path = below(request.path, request.subkey);
    registry::Disposition disposition = registry::Disposition::Opened;
    protocol::RegCreateKeyReply reply;
    reply.error = client.server.registry().change([&](Store &store) {
        uint32_t e = check_key(store, *root, request.path, request.key);
        if (e == ERROR_SUCCESS) e = store.create_key(*root, path, &disposition, &reply.key);
        if (e == ERROR_SUCCESS) reply.path = store.stored_path(*root, path).value_or(path);
        if (e != ERROR_SUCCESS || disposition != registry::Disposition::Created) return ChangeResult{e, std::nullopt};
        return ChangeResult{e, Edit::create_key(*root, path)};
    });
    if (reply.error != ERROR_SUCCESS) return {reply.error};
    reply.disposition = disposition == registry::Disposition::Created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return reply;
}

protocol::RegOpenKeyReply handle(Client &client, const protocol::RegOpenKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    std::u16string path = below(request.path, request.subkey);
    return client.server.registry().read([&](const Store &store) -> protocol::RegOpenKeyReply {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return {e};
        if (registry::key_path_problem(path)) return {ERROR_INVALID_PARAMETER};
        auto id = store.key_id(*root, path);
        if (!id) return {ERROR_FILE_NOT_FOUND};
        return {ERROR_SUCCESS, *id, store.stored_path(*root, path).value_or(path)};
    });
}

protocol::RegSetValueReply handle(Client &client, const protocol::RegSetValueRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    if (request.data.size() > kMaxValueBytes) return {ERROR_INVALID_PARAMETER};
    if (faulted(client, u"registry.set")) return {ERROR_GEN_FAILURE};
    return {client.server.registry().change([&](Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return ChangeResult{e, std::nullopt};
        registry::Value value{request.name, request.value_type, request.data};
        uint32_t e = store.set_value(*root, request.path, value);
        if (e != ERROR_SUCCESS) return ChangeResult{e, std::nullopt};
        return ChangeResult{e, Edit::set_value(*root, request.path, std::move(value))};
    })};
}

protocol::RegQueryValueReply handle(Client &client, const protocol::RegQueryValueRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE, 0, {}};
    registry::Value value;
    uint32_t error = client.server.registry().read([&](const Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return e;
        return store.query_value(*root, request.path, request.name, &value);
    });
    if (error != ERROR_SUCCESS) return {error, 0, {}};
    return {ERROR_SUCCESS, value.type, std::move(value.data)};
}

protocol::RegDeleteValueReply handle(Client &client, const protocol::RegDeleteValueRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    return {client.server.registry().change([&](Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return ChangeResult{e, std::nullopt};
        uint32_t e = store.delete_value(*root, request.path, request.name);
        if (e != ERROR_SUCCESS) return ChangeResult{e, std::nullopt};
        return ChangeResult{e, Edit::delete_value(*root, request.path, request.name)};
    })};
}

protocol::RegDeleteKeyReply handle(Client &client, const protocol::RegDeleteKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    std::u16string path = below(request.path, request.subkey);
    return {client.server.registry().change([&](Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return ChangeResult{e, std::nullopt};
        uint32_t e = store.delete_key(*root, path);
        if (e != ERROR_SUCCESS) return ChangeResult{e, std::nullopt};
        return ChangeResult{e, Edit::delete_key(*root, path)};
    })};
}

protocol::RegListValuesReply handle(Client &client, const protocol::RegListValuesRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE, {}};
    uint32_t error = 0;
    auto values = client.server.registry().read([&](const Store &store) {
        error = check_key(store, *root, request.path, request.key);
        return error ? std::nullopt : store.list_values(*root, request.path);
    });
    if (error) return {error, {}};
    if (!values) return {ERROR_FILE_NOT_FOUND, {}};
    protocol::RegListValuesReply reply;
    for (registry::Value &value : *values) reply.values.push_back({std::move(value.name), value.type, std::move(value.data)});
    return reply;
}

protocol::RegEnumKeyReply handle(Client &client, const protocol::RegEnumKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    return client.server.registry().read([&](const Store &store) -> protocol::RegEnumKeyReply {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return {e};
        protocol::RegEnumKeyReply reply;
        reply.error = store.subkey_at(*root, request.path, request.index, &reply.name);
        return reply;
    });
}

protocol::RegEnumValueReply handle(Client &client, const protocol::RegEnumValueRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    registry::Value value;
    uint32_t error = client.server.registry().read([&](const Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return e;
        return store.value_at(*root, request.path, request.index, &value);
    });
    if (error != ERROR_SUCCESS) return {error};
    return {ERROR_SUCCESS, std::move(value.name), value.type, std::move(value.data)};
}

protocol::RegQueryInfoKeyReply handle(Client &client, const protocol::RegQueryInfoKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    return client.server.registry().read([&](const Store &store) -> protocol::RegQueryInfoKeyReply {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return {e};
        auto info = store.key_info(*root, request.path);
        if (!info) return {ERROR_FILE_NOT_FOUND};
        // the hive's bound keeps every count and length far below 2^32
        return {ERROR_SUCCESS,
                static_cast<uint32_t>(info->subkeys),
                static_cast<uint32_t>(info->max_subkey_length),
                static_cast<uint32_t>(info->values),
                static_cast<uint32_t>(info->max_value_name_length),
                static_cast<uint32_t>(info->max_value_bytes)};
    });
}

protocol::RegFlushKeyReply handle(Client &client, const protocol::RegFlushKeyRequest &request) {
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE};
    return {client.server.registry().read([&](const Store &store) {
        if (uint32_t e = check_key(store, *root, request.path, request.key)) return e;
        return store.key_exists(*root, request.path) ? uint32_t{ERROR_SUCCESS} : uint32_t{ERROR_FILE_NOT_FOUND};
    })};
}

namespace {

// An export must fit in one reply; the hive's bound keeps it there, but a hive written before there
// was a bound may be larger, and then the export fails with ERROR_MORE_DATA rather than a reply
// the client would have to drop.
protocol::RegExportReply exported(std::string text) {
    constexpr size_t kRoom = protocol::kMaxPayload - 64;
    if (text.size() > kRoom) return {ERROR_MORE_DATA, {}};
    return {ERROR_SUCCESS, std::move(text)};
}

}  // namespace

protocol::RegExportReply handle(Client &client, const protocol::RegExportRequest &request) {
    if (request.root == 0)
        return exported(client.server.registry().read([](const Store &store) { return registry::export_reg(store); }));
    auto root = root_of(request.root);
    if (!root) return {ERROR_INVALID_HANDLE, {}};
    auto text = client.server.registry().read(
        [&](const Store &store) { return registry::export_reg(store, *root, request.path); });
    if (!text) return {ERROR_FILE_NOT_FOUND, {}};
    return exported(std::move(*text));
}

protocol::RegImportReply handle(Client &client, const protocol::RegImportRequest &request) {
    // judged first on the registry as saved: an import that cannot fit costs a parse, not a save;
    // one import is judged at a time, so that clients importing in a loop hold one core, not all
    static std::mutex judging;
    std::unique_lock one_at_a_time(judging);
    auto preview = registry::ImportPreview::parse(request.file_bytes);
    if (auto *bad = std::get_if<registry::ParseError>(&preview))
        return {ERROR_BAD_FORMAT, static_cast<uint32_t>(bad->line), bad->reason};
    if (client.server.registry().surely_over_bound(
            [&](const Store &store) { return std::get<registry::ImportPreview>(preview).least_growth(store); }))
        return {ERROR_NOT_ENOUGH_QUOTA, 0, {}};
    one_at_a_time.unlock();
    std::optional<registry::ParseError> parse;
    uint32_t error = client.server.registry().change([&](Store &store) {
        parse = registry::import_reg(store, request.file_bytes);
        if (parse) return ChangeResult{ERROR_BAD_FORMAT, std::nullopt};
        return ChangeResult{ERROR_SUCCESS, Edit::import(request.file_bytes)};
    });
    if (parse) return {ERROR_BAD_FORMAT, static_cast<uint32_t>(parse->line), parse->reason};
    return {error, 0, {}};
}

}  // namespace ce::server
