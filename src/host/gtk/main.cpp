#include "gtk_shell.h"
#include "host/launcher.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::GtkShell shell;
    return host::run_launcher(shell, arguments);
}
