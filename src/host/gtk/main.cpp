#include "host/session.h"
#include "shell.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::gtk::GtkShell shell;
    return host::run_launcher(shell, arguments);
}
