#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace host {

// The answer to one call: the page's promise resolves or rejects with the value.
struct Reply {
    enum class Outcome { resolve, reject };
    Outcome outcome;
    nlohmann::json value;

    static Reply resolve(nlohmann::json value) { return {Outcome::resolve, std::move(value)}; }
    static Reply reject(nlohmann::json value) { return {Outcome::reject, std::move(value)}; }
};

// What travels back to the injected script: {"ok":value} or {"err":value}. The script settles
// the promise itself, because WebKit's own rejection wraps the value in an Error object and the
// page must receive the message string unchanged.
nlohmann::json envelope(const Reply& reply);

// The envelope's JSON text with the page token of the call it answers ({"page":…,"ok":…}), or
// unchanged when the call had none. A page loaded since counts its calls from 1 again; the token
// lets it drop an answer that was meant for the page before.
std::string with_page(const std::string& envelope_json, const std::string& page);

} // namespace host
