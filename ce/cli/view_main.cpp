// cedev-view, the program behind `cedev view`: the device's screen in a desktop window.
#include <vector>

#include "cli.h"

int main(int argc, char **argv) {
    ce::cli::Args args(std::vector<std::string>(argv + 1, argv + argc), "view");
    return ce::cli::cmd_view(args);
}
