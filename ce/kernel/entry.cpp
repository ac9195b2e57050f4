// The entry of every program of the device: connect, run WinMain, end through ExitProcess.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "connection.h"
#include "device_path.h"
#include "text.h"
#include "windows.h"

namespace {

// Arguments after the program's name, joined by spaces as the device's command line.
std::u16string command_line(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return ce::utf8_to_utf16(line);
}

}  // namespace

int main(int argc, char **argv) {
    std::filesystem::path root = ce::device_root();
    ce::set_process_name(ce::device_path_of_executable(root));
    if (!ce::ServerConnection::current()) {
        std::string name = std::filesystem::path(argc > 0 ? argv[0] : "program").filename().string();
        std::fprintf(stderr, "%s: no device is running at %s (start it with: cedev boot --root %s)\n",
                     name.c_str(), root.c_str(), root.c_str());
        return 1;
    }
    std::u16string line = command_line(argc, argv);
    int result = WinMain(GetModuleHandleW(NULL), NULL, reinterpret_cast<LPWSTR>(line.data()), 1);
    ExitProcess(static_cast<UINT>(result));
}
