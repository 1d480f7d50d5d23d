#include "service/update_http.h"

#include "service/file_work.h"

#include <algorithm>

namespace service {

Message http_failure_reason(const os::HttpError& error) {
    switch (error.failure) {
    case os::HttpFailure::unreachable:
        return "сервер обновлений недоступен";
    case os::HttpFailure::timed_out:
        return "сервер обновлений не ответил вовремя";
    case os::HttpFailure::tls:
        return "не удалось установить защищённое соединение с сервером обновлений";
    case os::HttpFailure::cut:
        return "связь с сервером обновлений оборвалась";
    case os::HttpFailure::stopped:
        return stopped_message;
    case os::HttpFailure::scheme_not_allowed:
        return "сервер обновлений отвечает не по защищённому адресу (https://)";
    case os::HttpFailure::refused_by_reader:
    case os::HttpFailure::other:
        break;
    }
    return "ошибка связи с сервером обновлений";
}

Message http_status_reason(int status) {
    if (status == 404) return "на сервере обновлений нет нужного файла (ошибка 404)";
    return "сервер обновлений ответил ошибкой " + std::to_string(status);
}

Expected<std::string, Message> fetch_text(os::HttpClient& client, const std::string& url,
                                          std::size_t limit, const Message& too_large,
                                          const std::stop_token& stop) {
    std::string body;
    int status = 0;
    bool over_limit = false;
    os::HttpReader reader{[&](const os::HttpHead& head) {
                              status = head.status;
                              over_limit = head.size && *head.size > limit;
                              return status / 100 == 2 && !over_limit;
                          },
                          [&](std::string_view bytes) {
                              if (bytes.size() > limit - body.size()) {
                                  over_limit = true;
                                  return false;
                              }
                              body.append(bytes);
                              return true;
                          }};
    os::HttpGet get{url, 0, check_request_timeout, check_request_timeout, check_request_timeout};
    auto answered = client.get(get, reader, stop);
    if (over_limit) return unexpected(too_large);
    if (status != 0 && status / 100 != 2) return unexpected(http_status_reason(status));
    if (!answered) return unexpected(http_failure_reason(answered.error()));
    return body;
}

Message joined_reasons(const std::vector<Message>& reasons) {
    std::vector<Message> distinct;
    for (const auto& reason : reasons)
        if (std::ranges::find(distinct, reason) == distinct.end()) distinct.push_back(reason);
    Message joined;
    for (const auto& reason : distinct)
        joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}

} // namespace service
