/*
 * Splits a URL string into scheme, netloc, path, query and fragment. The scheme and authority are
 * taken first, then the fragment, then the query, and what remains is the path. hostname and port
 * parse netloc each time they are called, discarding user info and IPv6 brackets. Each part is
 * copied into its own string.
 */
#include "core/url.hpp"

#include <cctype>

#include "core/errors.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

std::string ascii_lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The host-and-port part after any user info.
std::string_view host_info(std::string_view netloc) {
    // The last '@' ends the user info, so "a@b@host" yields "host".
    const std::size_t at = netloc.rfind('@');
    return at == std::string_view::npos ? netloc : netloc.substr(at + 1);
}

// Splits host info into host and port text (port absent when no ':' follows the host).
std::pair<std::string_view, std::optional<std::string_view>> split_host_port(std::string_view info) {
    // In bracket form, a missing ']' makes the rest of the text the host, with no port. A port is
    // recognised only when ':' directly follows ']': "[::1]:8080" gives "::1" and "8080".
    if (const std::size_t open = info.find('['); open != std::string_view::npos) {
        const std::size_t close = info.find(']', open);
        if (close == std::string_view::npos) return {info.substr(open + 1), std::nullopt};
        const std::string_view host = info.substr(open + 1, close - open - 1);
        const std::string_view rest = info.substr(close + 1);
        if (!rest.empty() && rest[0] == ':') return {host, rest.substr(1)};
        return {host, std::nullopt};
    }
    // Without brackets, the first colon splits host from port.
    const std::size_t colon = info.find(':');
    if (colon == std::string_view::npos) return {info, std::nullopt};
    return {info.substr(0, colon), info.substr(colon + 1)};
}

}  // namespace

// Stripping removes every byte at or below 0x20 at both ends, not just spaces.
UrlParts split_url(std::string_view raw) {
    // Leading and trailing controls and blanks go, and so do tabs and line breaks anywhere.
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= 0x20) --e;
    std::string url;
    for (char c : raw.substr(b, e - b))
        if (c != '\t' && c != '\r' && c != '\n') url.push_back(c);

    UrlParts parts;
    std::string_view rest = url;
    const std::size_t colon = rest.find(':');
    // A scheme needs a letter first and only scheme characters up to the first colon.
    // "localhost:80" therefore gets scheme "localhost" and path "80", while "1a:x" gets no scheme
    // and stays whole.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        bool ok = true;
        for (char c : rest.substr(0, colon)) ok = ok && is_scheme_char(c);
        if (ok) {
            parts.scheme = ascii_lower(std::string(rest.substr(0, colon)));
            rest = rest.substr(colon + 1);
        }
    }
    // A netloc is read only when "//" comes right after the scheme, or at the start; it runs to
    // the first '/', '?' or '#'.
    if (rest.substr(0, 2) == "//") {
        const std::size_t end = rest.find_first_of("/?#", 2);
        parts.netloc = std::string(rest.substr(2, end == std::string_view::npos ? rest.npos : end - 2));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // The fragment is cut off first, so a '?' after '#' stays in the fragment rather than starting
    // a query.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        parts.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    parts.path = std::string(rest);
    return parts;
}

std::optional<std::string> UrlParts::hostname() const {
    const auto [host, port_text] = split_host_port(host_info(netloc));
    (void)port_text;
    if (host.empty()) return std::nullopt;
    // Lower-casing goes through ICU, so non-ASCII host letters are lowered too.
    return unicode::to_lower(host);
}

std::optional<int> UrlParts::port() const {
    const auto [host, port_text] = split_host_port(host_info(netloc));
    (void)host;
    // A trailing colon with no digits, as in "host:", counts as no port.
    if (!port_text || port_text->empty()) return std::nullopt;
    bool digits = true;
    for (char c : *port_text) digits = digits && c >= '0' && c <= '9';
    if (!digits) throw ValueError("Port could not be cast to integer value as '" + std::string(*port_text) + "'");
    // The five-digit limit is checked before stoi, which keeps stoi away from overflow: "99999"
    // passes that check but is over 65535 and throws, while "0080" gives 80.
    if (port_text->size() > 5 || std::stoi(std::string(*port_text)) > 65535) throw ValueError("Port out of range 0-65535");
    return std::stoi(std::string(*port_text));
}

}  // namespace vantorix
