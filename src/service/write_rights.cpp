#include "service/write_rights.h"

namespace service {

Message write_failure(Message message, os::Error error) {
    if (os::is_refused_for_rights(error)) message += " " + no_write_rights;
    return message;
}

} // namespace service
