/*
 * Checks an outbound URL before it is fetched. The scheme must be http or https and a hostname is
 * required. Unless private targets are allowed, local host names are refused, and every address
 * the host resolves to must fall outside the listed non-public IPv4 blocks and inside public IPv6
 * space. The resolved addresses are returned so the caller connects to exactly what was checked.
 */
#include "security/target_guard.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/unicode.hpp"
#include "core/url.hpp"

namespace vantorix {

namespace {

// network is in host byte order, as built by ip4; prefix is the number of leading bits that must
// match.
struct Block4 {
    std::uint32_t network;
    int prefix;
};

// Packs four octets most significant first, e.g. ip4(10, 0, 0, 0) is 0x0A000000.
constexpr std::uint32_t ip4(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// Special-purpose IPv4 blocks: none of them is an ordinary public Internet address.
constexpr std::array<Block4, 18> NON_PUBLIC_V4{{
    {ip4(0, 0, 0, 0), 8},        {ip4(10, 0, 0, 0), 8},      {ip4(100, 64, 0, 0), 10},  {ip4(127, 0, 0, 0), 8},
    {ip4(169, 254, 0, 0), 16},   {ip4(172, 16, 0, 0), 12},   {ip4(192, 0, 0, 0), 24},   {ip4(192, 0, 2, 0), 24},
    {ip4(192, 88, 99, 0), 24},   {ip4(192, 168, 0, 0), 16},  {ip4(198, 18, 0, 0), 15},  {ip4(198, 51, 100, 0), 24},
    {ip4(203, 0, 113, 0), 24},   {ip4(224, 0, 0, 0), 4},     {ip4(240, 0, 0, 0), 4},    {ip4(255, 255, 255, 255), 32},
    {ip4(192, 31, 196, 0), 24},  {ip4(192, 175, 48, 0), 24},
}};

bool in_block(std::uint32_t addr, const Block4& b) {
    // Shifting a 32-bit value by 32 is undefined, hence the special case for prefix 0; for prefix
    // 12 the mask is ~0u << 20, i.e. 0xFFF00000.
    const std::uint32_t mask = b.prefix == 0 ? 0 : ~0u << (32 - b.prefix);
    return (addr & mask) == (b.network & mask);
}

bool is_public_v4(std::uint32_t addr) {
    return std::none_of(NON_PUBLIC_V4.begin(), NON_PUBLIC_V4.end(), [&](const Block4& b) { return in_block(addr, b); });
}

using Bytes16 = std::array<unsigned char, 16>;

// Compares the first `bits` bits most significant first; prefix bytes not listed are zero, e.g.
// {0x20} with 3 bits checks that the top three bits are 001.
bool prefix_matches(const Bytes16& a, std::initializer_list<unsigned char> prefix_bytes, int bits) {
    Bytes16 p{};
    std::copy(prefix_bytes.begin(), prefix_bytes.end(), p.begin());
    for (int i = 0; i < bits; ++i) {
        const int byte = i / 8, bit = 7 - i % 8;
        if (((a[byte] >> bit) & 1) != ((p[byte] >> bit) & 1)) return false;
    }
    return true;
}

// Reads four bytes big-endian from offset, giving the same host-order layout as parse_v4 and ip4.
std::uint32_t v4_at(const Bytes16& a, int offset) {
    return (static_cast<std::uint32_t>(a[offset]) << 24) | (a[offset + 1] << 16) | (a[offset + 2] << 8) | a[offset + 3];
}

bool is_public_v6(const Bytes16& a) {
    // Only global unicast (2000::/3) can be public.
    if (!prefix_matches(a, {0x20}, 3)) return false;
    if (prefix_matches(a, {0x20, 0x01, 0x0d, 0xb8}, 32)) return false;  // documentation
    if (prefix_matches(a, {0x20, 0x01, 0x00, 0x00}, 23)) return false;  // IETF protocol assignments
    if (prefix_matches(a, {0x20, 0x01, 0x00, 0x10}, 28)) return false;  // ORCHID
    if (prefix_matches(a, {0x20, 0x02}, 16)) return is_public_v4(v4_at(a, 2));  // 6to4 carries an IPv4 address
    return true;
}

// inet_pton accepts only the full dotted-quad form; ntohl converts to host order so the value can
// be compared with the Block4 table.
std::optional<std::uint32_t> parse_v4(std::string_view text) {
    in_addr a{};
    if (inet_pton(AF_INET, std::string(text).c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::optional<Bytes16> parse_v6(std::string_view text) {
    std::string s(text);
    // inet_pton rejects a zone suffix, so everything from '%' on is cut before parsing.
    if (const auto pct = s.find('%'); pct != std::string::npos) s.resize(pct);  // zone id
    in6_addr a{};
    if (inet_pton(AF_INET6, s.c_str(), &a) != 1) return std::nullopt;
    Bytes16 out{};
    std::memcpy(out.data(), &a, 16);
    return out;
}

struct AddrInfoDeleter {
    void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

// Returns every distinct IPv4 and IPv6 address of the host in resolver order. SOCK_STREAM keeps
// one entry per address instead of one per socket type. Any resolver failure yields an empty list.
std::vector<std::string> resolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw) != 0 || raw == nullptr) return {};
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
    std::vector<std::string> out;
    for (addrinfo* p = list.get(); p; p = p->ai_next) {
        char buf[INET6_ADDRSTRLEN] = {};
        if (p->ai_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, buf, sizeof buf);
        else if (p->ai_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr, buf, sizeof buf);
        else
            continue;
        if (std::find(out.begin(), out.end(), buf) == out.end()) out.emplace_back(buf);
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// A zoned IPv6 literal such as "fe80::1%eth0" also counts, since parse_v6 strips the zone.
bool is_ip_literal(std::string_view host) { return parse_v4(host) || parse_v6(host); }

bool _is_public_ip(std::string_view address) {
    if (const auto v4 = parse_v4(address)) return is_public_v4(*v4);
    if (const auto v6 = parse_v6(address)) return is_public_v6(*v6);
    // Text that is neither IPv4 nor IPv6 is treated as not public.
    return false;
}

bool is_loopback_ip(std::string_view address) {
    if (const auto v4 = parse_v4(address)) return (*v4 >> 24) == 127;
    if (const auto v6 = parse_v6(address)) {
        Bytes16 loop{};
        loop[15] = 1;
        if (*v6 == loop) return true;
        // An IPv4-mapped loopback address, as dual-stack sockets report it.
        if (prefix_matches(*v6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96)) return (*v6)[12] == 127;
    }
    return false;
}

CheckedTarget validate_public_url(std::string_view url, std::optional<bool> allow_private) {
    const Settings& s = settings();
    // An explicit argument overrides the allow_private_targets setting.
    const bool private_allowed = allow_private.value_or(s.allow_private_targets);
    const UrlParts parts = split_url(url);
    if (parts.scheme != "http" && parts.scheme != "https") throw ValueError("Only http and https URLs are allowed");
    const std::optional<std::string> host_raw = parts.hostname();
    // Lower-casing here means the localhost_hosts entries only match if they are stored in lower
    // case.
    const std::string host = host_raw ? unicode::to_lower(unicode::trim(*host_raw)) : std::string();
    if (host.empty()) throw ValueError("URL hostname is required");
    // The name check is an exact list match or a ".local" suffix, so "mylocal" passes while
    // "printer.local" is refused.
    if (!private_allowed &&
        (std::find(s.localhost_hosts.begin(), s.localhost_hosts.end(), host) != s.localhost_hosts.end() ||
         ends_with(host, ".local")))
        throw ValueError("Requests to localhost or local network hostnames are not allowed");

    CheckedTarget target;
    target.hostname = host;
    // Without an explicit port, https uses 443 and everything else 80.
    target.port = parts.port().value_or(parts.scheme == "https" ? 443 : 80);
    // IP literals skip DNS and are checked as they stand.
    if (is_ip_literal(host)) target.addresses = {host};
    else target.addresses = resolve(host, target.port);
    // This holds even when private targets are allowed, so an unresolvable host is always refused.
    if (target.addresses.empty()) throw ValueError("Hostname could not be resolved");
    // A single non-public address among several resolved ones refuses the whole URL.
    if (!private_allowed &&
        !std::all_of(target.addresses.begin(), target.addresses.end(), [](const std::string& a) { return _is_public_ip(a); }))
        throw ValueError("Requests to private, loopback, link-local, or reserved addresses are not allowed");
    return target;
}

}  // namespace vantorix
