#include "host/shell.h"

namespace host {

Expected<int, std::string> Shell::run_elevated(const std::vector<std::string>&) {
    return unexpected(std::string("повтор с правами администратора здесь недоступен"));
}

} // namespace host
