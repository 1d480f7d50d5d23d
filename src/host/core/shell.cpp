#include "host/shell.h"

namespace host {

const service::Message no_elevated_retry = "повтор с правами администратора здесь недоступен";

Expected<int, service::Message> Shell::run_elevated(const std::vector<std::string>&) {
    return unexpected(no_elevated_retry);
}

} // namespace host
