/*
 * Decides which URLs may be requested, where a redirect leads and what an answer's headers say
 * about its body, with no network access of its own. follow_redirects drives the rest: it puts
 * each URL, the first and every redirected one, through is_allowed_url before handing it to the
 * attempt function, which gives back either a final head or the next URL. redirect_target and
 * read_head work on plain strings, so an attempt can use them to build that answer. Nothing is
 * kept between calls.
 */
#include "os/http_rules.h"

#include <algorithm>
#include <charconv>

namespace os {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale as std::tolower's does.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lower(a) == lower(b); });
}

std::optional<std::uint64_t> read_number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "80x" is caught by the end
    // check; a sign or a leading space, or a value past 64 bits, comes back as an error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// 127.0.0.0/8 written as four decimal numbers: other spellings (127.1, 0x7f.0.0.1) are refused
// rather than read the way one resolver or another would.
bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    while (true) {
        auto dot = host.find('.');
        auto part = host.substr(0, dot);
        auto number = read_number(part);
        if (!number || *number > 255 || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        if (parts == 0 && *number != 127) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// The URL's authority: from after "://" to the path, query or fragment.
std::string_view authority_of(std::string_view url) {
    auto start = url.find("://");
    if (start == std::string_view::npos) return {};
    auto rest = url.substr(start + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

} // namespace

// Allows https to any host, but plain http only to this machine. The list of refused characters is
// given its length, 5, because it begins with a NUL that would otherwise end it.
bool is_allowed_url(std::string_view url) {
    auto authority = authority_of(url);
    // User names and backslashes make hosts that one parser reads one way and another another.
    if (authority.empty() || authority.find_first_of("@\\ ") != std::string_view::npos ||
        url.find_first_of(std::string_view("\0\r\n\t ", 5)) != std::string_view::npos)
        return false;
    std::string_view host = authority;
    // The brackets stay part of the host, as an IPv6 address has colons of its own: "[::1]:8080"
    // gives "[::1]".
    if (host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        auto after = host.substr(close + 1);
        if (!after.empty() && (after.front() != ':' || !read_number(after.substr(1)))) return false;
        host = host.substr(0, close + 1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        if (!read_number(host.substr(colon + 1))) return false;
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    if (starts_with_folded(url, "https://")) return true;
    if (!starts_with_folded(url, "http://")) return false;
    // The size check makes the prefix test an exact match; without it "localhost.example" would
    // pass.
    return host == "[::1]" || (host.size() == 9 && starts_with_folded(host, "localhost")) ||
           is_loopback_ipv4(host);
}

std::optional<std::string> redirect_target(std::string_view base, std::string_view location) {
    if (location.empty()) return std::nullopt;
    if (location.find("://") != std::string_view::npos) return std::string(location);
    auto scheme_end = base.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    if (location.starts_with("//"))
        return std::string(base.substr(0, scheme_end + 1)) + std::string(location);
    auto authority = authority_of(base);
    auto origin = base.substr(0, scheme_end + 3 + authority.size());
    if (location.front() == '/') return std::string(origin) + std::string(location);
    // Relative to the base's folder: its path up to the last '/', without query or fragment.
    auto path = base.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    auto slash = path.rfind('/');
    auto folder =
        slash == std::string_view::npos ? std::string_view("/") : path.substr(0, slash + 1);
    return std::string(origin) + std::string(folder) + std::string(location);
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Expected<HttpHead, HttpError> follow_redirects(const HttpGet& request, const std::stop_token& stop,
                                               const HttpAttemptFunction& attempt) {
    constexpr int max_redirects = 5;
    HttpDeadline deadline;
    // Set once, so all attempts share one time limit instead of each redirect starting it afresh.
    if (request.total_timeout) deadline = std::chrono::steady_clock::now() + *request.total_timeout;
    std::string url = request.url;
    for (int redirects = 0;; ++redirects) {
        if (!is_allowed_url(url))
            return unexpected(HttpError{HttpFailure::scheme_not_allowed, url});
        if (stop.stop_requested()) return unexpected(HttpError{HttpFailure::stopped, "stopped"});
        auto answer = attempt(url, deadline);
        if (!answer) return unexpected(answer.error());
        if (answer->head) return *answer->head;
        // Checked after the attempt, so five redirects are followed and a sixth, on the sixth
        // attempt, fails.
        if (redirects == max_redirects)
            return unexpected(HttpError{HttpFailure::other, "too many redirects"});
        // An answer without a head must carry a redirect, as it is dereferenced unchecked.
        url = std::move(*answer->redirect);
    }
}

HttpHead read_head(int status, std::uint64_t from, std::string_view content_length,
                   std::string_view content_range) {
    HttpHead head;
    head.status = status;
    // "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or (with 416) "bytes */TOTAL".
    std::optional<std::uint64_t> first, total;
    if (starts_with_folded(content_range, "bytes ")) {
        auto range = content_range.substr(6);
        auto slash = range.find('/');
        if (slash != std::string_view::npos) {
            total = read_number(range.substr(slash + 1));
            first = read_number(range.substr(0, std::min(range.find('-'), slash)));
        }
    }
    if (status == 206) {
        head.offset = first.value_or(from);
        head.size = total;
    } else {
        head.size = status / 100 == 2 ? read_number(content_length) : total;
    }
    return head;
}

} // namespace os
