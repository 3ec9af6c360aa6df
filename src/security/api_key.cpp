/*
 * Decides which API key a request uses. A loopback client addressing a local-development host name
 * may send any key, or fall back to the configured local key. Every other request must send a key
 * equal to the server's configured key, compared with constant_time_equals.
 */
#include "security/api_key.hpp"

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/unicode.hpp"
#include "security/target_guard.hpp"

namespace vantorix {

// Both conditions must hold: the trimmed, lower-cased host is one of three fixed names, and the
// peer address parses as loopback. An absent client address gives false.
bool is_local_development_request(const std::optional<std::string>& host, const std::optional<std::string>& client) {
    if (!host || host->empty()) return false;
    const std::string name = unicode::to_lower(unicode::trim(*host));
    if (name != "localhost" && name != "127.0.0.1" && name != "testserver") return false;
    return client && is_loopback_ip(*client);
}

bool constant_time_equals(std::string_view a, std::string_view b) {
    // A length mismatch is recorded up front, and the loop runs over the longer text with the
    // shorter padded by zeros, so the time depends on the longer length only.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string get_api_key_or_unauthorized(const std::optional<std::string>& host, const std::optional<std::string>& client,
                                        const std::optional<std::string>& sent_key) {
    const Settings& s = settings();
    const bool sent = sent_key && !sent_key->empty();
    // On this path the configured server key is never compared; an empty sent key counts as not
    // sent.
    if (is_local_development_request(host, client)) return sent ? *sent_key : s.ui.local_dev_api_key;
    // This check comes before the sent-key check, so with no server key every remote request gets
    // 503, never 401.
    if (!s.api_key || s.api_key->empty()) throw HttpError(503, "API key is not configured on the server");
    if (!sent || !constant_time_equals(*sent_key, *s.api_key)) throw HttpError(401, "Invalid or missing API key");
    return *sent_key;
}

}  // namespace vantorix
