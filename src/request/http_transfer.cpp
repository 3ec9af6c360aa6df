/*
 * Sends one parsed request over libcurl and reports what came back, letting the connection reach
 * only addresses that a target check approved. perform_transfer builds an Exchange, a resolve
 * entry and a header list. configure_guards and configure_request then set up the easy handle, and
 * curl_easy_perform drives the callbacks on_body, on_header, on_progress and on_open_socket, which
 * all share that one Exchange through their user pointer. The callbacks record activity times and
 * the flags over_limit, refused_address and wait_timed_out. After the transfer, outcome_of reads
 * those flags to choose the outcome kind and the failure text.
 */
#include "request/http_transfer.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

using Clock = std::chrono::steady_clock;

// ASCII C0 controls and DEL only; bytes 0x80 and above, such as parts of UTF-8 sequences, do not
// count as controls here.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// allow_tab lets header values keep a tab, which HTTP allows inside field values, while names, the
// method and the URL reject it.
bool has_control(std::string_view text, bool allow_tab = false) {
    return std::any_of(text.begin(), text.end(), [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return is_control(c) && !(allow_tab && c == '\t');
    });
}

// Compares by lowercasing both sides, so a header named "content-type" counts as Content-Type.
bool iequals(std::string_view a, std::string_view b) {
    return unicode::to_lower(a) == unicode::to_lower(b);
}

bool has_header(const Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

// ---- RAII owners of libcurl resources ----

void global_init_once() {
    // std::call_once runs the global init a single time per process however many transfers start,
    // and concurrent first callers wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets unique_ptr free the easy handle on every return path, including when set() throws.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// Owns a curl_slist. Copying is deleted because two copies would free the same list twice. An
// empty list stays nullptr, which configure_guards checks to skip CURLOPT_RESOLVE.
class HeaderList {
public:
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list_); }
    void append(const std::string& line) {
        // curl_slist_append returns null on failure without touching the old list, so list_ is
        // replaced only on success and the destructor still frees every line appended so far.
        curl_slist* next = curl_slist_append(list_, line.c_str());
        if (next == nullptr) throw std::bad_alloc();
        list_ = next;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// ---- the addresses the connection may go to ----

struct Address {
    // family is AF_INET or AF_INET6. IPv4 fills only the first 4 bytes and the rest stay zero, so
    // the defaulted == compares two IPv4 addresses correctly.
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    bool operator==(const Address&) const = default;
};

// Tries IPv4 first, then IPv6. Text that is neither, such as a host name, gives nothing, and
// perform_transfer leaves it out of the allowed list.
std::optional<Address> parse_address(const std::string& text) {
    Address a;
    // For "fe80::1%eth0", plain is "fe80::1". When there is no '%', find returns npos and substr
    // keeps the whole text.
    std::string plain = text.substr(0, text.find('%'));  // an IPv6 zone does not change the address
    if (inet_pton(AF_INET, plain.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET;
        return a;
    }
    if (inet_pton(AF_INET6, plain.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET6;
        return a;
    }
    return std::nullopt;
}

// Puts the address libcurl is about to connect to into the same form parse_address produces, so
// on_open_socket can compare the two; ports and zones play no part. Any other family gives
// nothing, and on_open_socket then refuses the socket.
std::optional<Address> socket_address(const sockaddr* sa) {
    Address a;
    if (sa->sa_family == AF_INET) {
        a.family = AF_INET;
        std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return a;
    }
    if (sa->sa_family == AF_INET6) {
        a.family = AF_INET6;
        std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
        return a;
    }
    return std::nullopt;
}

// "host:port:addr,[v6addr]": libcurl takes these instead of asking the resolver again.
std::string resolve_entry(const CheckedTarget& target) {
    std::string entry = target.hostname + ":" + std::to_string(target.port) + ":";
    for (std::size_t i = 0; i < target.addresses.size(); ++i) {
        const std::string& a = target.addresses[i];
        if (i) entry += ',';
        entry += a.find(':') == std::string::npos ? a : "[" + a + "]";
    }
    return entry;
}

// ---- state shared with the libcurl callbacks of one exchange ----

struct Exchange {
    // Kept so note_connection_progress can query connect times from inside the progress callback.
    CURL* handle = nullptr;
    std::vector<Address> allowed;
    // Absent means no cap on the body.
    std::optional<std::int64_t> body_limit;
    std::chrono::milliseconds wait_timeout{};
    std::string body;
    // Counts every byte delivered, including the chunk that crossed the limit and was never
    // appended to body.
    std::int64_t total = 0;
    bool over_limit = false;
    bool refused_address = false;
    bool wait_timed_out = false;
    // Taken when the Exchange is built; note_connection_progress adds libcurl's connect times to
    // it.
    Clock::time_point started = Clock::now();
    Clock::time_point last_activity = started;
    // The last progress counters seen, so on_progress counts only a change as activity.
    curl_off_t last_up = 0;
    curl_off_t last_down = 0;

    void touch() { last_activity = Clock::now(); }

    // A finished connect (and TLS handshake) counts as activity: the next wait starts there.
    void note_connection_progress() {
        // Both times are in microseconds, and 0 means the step has not finished or did not happen
        // (no TLS), so it is skipped. max keeps a later touch from being moved back.
        for (CURLINFO info : {CURLINFO_CONNECT_TIME_T, CURLINFO_APPCONNECT_TIME_T}) {
            curl_off_t us = 0;
            if (curl_easy_getinfo(handle, info, &us) == CURLE_OK && us > 0)
                last_activity = std::max(last_activity, started + std::chrono::microseconds(us));
        }
    }
};

// Counts the chunk before checking the limit. With a 1000-byte limit and two 600-byte chunks, the
// second call sees total 1200, sets over_limit and returns 0. libcurl treats the short count as a
// write error and aborts, and outcome_of reports body_too_large with 1200 bytes read. With
// ACCEPT_ENCODING set, these are decoded bytes.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    ex->total += static_cast<std::int64_t>(n);
    ex->touch();
    if (ex->body_limit && ex->total > *ex->body_limit) {
        ex->over_limit = true;
        return 0;  // stops the transfer at once
    }
    ex->body.append(data, n);
    return n;
}

// Header bytes are passed over without being kept, but each header line resets the wait timer.
// Returning the full size keeps the transfer going.
size_t on_header(char*, size_t size, size_t count, void* user) {
    static_cast<Exchange*>(user)->touch();
    return size * count;
}

// Enforces a limit on each wait, not on the whole transfer. A change in the byte counters or a
// newly finished connect moves last_activity forward. Only when nothing has happened for longer
// than wait_timeout does the nonzero return abort the transfer. With 20000 ms, a download that
// receives a byte every 5 s never times out.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* ex = static_cast<Exchange*>(user);
    if (down != ex->last_down || up != ex->last_up) {
        ex->last_down = down;
        ex->last_up = up;
        ex->touch();
    }
    ex->note_connection_progress();
    if (Clock::now() - ex->last_activity > ex->wait_timeout) {
        ex->wait_timed_out = true;
        return 1;
    }
    return 0;
}

// The last gate before any connect. A socket opens only for the main connection
// (CURLSOCKTYPE_IPCXN) and only to an address in allowed. Anything else gets CURL_SOCKET_BAD, and
// refused_address lets outcome_of name the cause. If allowed is empty, every connection is
// refused.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* addr) {
    auto* ex = static_cast<Exchange*>(user);
    const std::optional<Address> peer = socket_address(&addr->addr);
    if (purpose != CURLSOCKTYPE_IPCXN || !peer || std::find(ex->allowed.begin(), ex->allowed.end(), *peer) == ex->allowed.end()) {
        ex->refused_address = true;
        return CURL_SOCKET_BAD;
    }
    // Creates the socket with the family, type and protocol libcurl asked for.
    return socket(addr->family, addr->socktype, addr->protocol);
}

// Turns a rejected option into an exception. run_request catches it, and the destructors of
// EasyHandle and HeaderList still free the libcurl resources.
template <class T>
void set(CURL* h, CURLoption option, T value) {
    if (curl_easy_setopt(h, option, value) != CURLE_OK)
        throw std::runtime_error("libcurl refused an option: " + std::to_string(static_cast<int>(option)));
}

// A string body is sent as is, without JSON quoting; every other value is sent as compact JSON
// text.
std::string body_bytes(const Json& body) {
    if (body.is_string()) return body.get<std::string>();
    return compact_json(body);
}

// The request's headers in order, plus what keeps libcurl from adding headers the request did not ask for.
// sends_content: libcurl will send a (possibly empty) body and would otherwise add a form content type.
void fill_headers(HeaderList& list, const ParsedRequest& request, bool sends_content) {
    for (const auto& [name, value] : request.headers) {
        // "Name:" with nothing after it would make libcurl drop the header; "Name;" sends it empty.
        list.append(value.empty() ? name + ";" : name + ": " + value);
    }
    // A Content-Type the request names, in any letter case, wins. Otherwise an object or array
    // body gets application/json, and any other sent body gets "Content-Type:", which removes the
    // header libcurl would add.
    const bool named_type = has_header(request.headers, "Content-Type");
    if (sends_content && !named_type)
        list.append((request.body.is_object() || request.body.is_array()) ? "Content-Type: application/json"
                                                                           : "Content-Type:");
    // "Expect:" removes the Expect: 100-continue header libcurl may add for larger bodies, unless
    // the request set Expect itself.
    if (!has_header(request.headers, "Expect")) list.append("Expect:");
}

}  // namespace

// Checks the method, then the URL, then each header in stored order, and returns the first problem
// found. A method such as "PO ST" fails because of the space.
std::optional<std::string> unsendable_reason(const ParsedRequest& request) {
    if (request.method.empty() || has_control(request.method) || request.method.find(' ') != std::string::npos)
        return "Request not sent: the request method " + quote_text(request.method) + " is not a valid method";
    if (has_control(request.url)) return std::string("Request not sent: the URL contains a control character");
    for (const auto& [name, value] : request.headers) {
        if (has_control(name)) return "Request not sent: header " + quote_text(name) + " contains a control character";
        if (has_control(value, true))
            return "Request not sent: the value of header " + quote_text(name) + " contains a control character";
    }
    return std::nullopt;
}

namespace {

// What holds for every exchange: HTTP(S) only, HTTP/1.1, no redirects, no proxy, verified TLS, a fresh
// connection to a pinned address, bounded waits.
void configure_guards(CURL* h, const HeaderList& resolve, Exchange& ex, const TransferLimits& limits, char* error_text) {
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(h, CURLOPT_FOLLOWLOCATION, 0L);
    set(h, CURLOPT_PROXY, "");
    set(h, CURLOPT_NOPROXY, "*");
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_FORBID_REUSE, 1L);
    set(h, CURLOPT_ERRORBUFFER, error_text);
    // An IP-literal host has no resolve entry; on_open_socket still limits connections to allowed.
    if (resolve.get()) set(h, CURLOPT_RESOLVE, resolve.get());
    set(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    set(h, CURLOPT_OPENSOCKETDATA, &ex);
    set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.wait_timeout.count()));
    set(h, CURLOPT_NOPROGRESS, 0L);
    set(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    set(h, CURLOPT_XFERINFODATA, &ex);
    set(h, CURLOPT_WRITEFUNCTION, on_body);
    set(h, CURLOPT_WRITEDATA, &ex);
    set(h, CURLOPT_HEADERFUNCTION, on_header);
    set(h, CURLOPT_HEADERDATA, &ex);
}

// Method and URL as parsed (the path exactly as typed), the headers, the body bytes.
void configure_request(CURL* h, const ParsedRequest& request, const HeaderList& headers, const std::string& payload,
                       bool sends_content) {
    set(h, CURLOPT_URL, request.url.c_str());
    set(h, CURLOPT_PATH_AS_IS, 1L);
    set(h, CURLOPT_ACCEPT_ENCODING, "");  // offer and undo every content encoding libcurl knows
    set(h, CURLOPT_USERAGENT, "vantorix/0.1.0");
    set(h, CURLOPT_HTTPHEADER, headers.get());
    // Passing the size sends the payload as given, even with embedded zero bytes. libcurl keeps
    // only a pointer, so payload must outlive curl_easy_perform; it does, as a local of
    // perform_transfer.
    if (sends_content) {
        set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        set(h, CURLOPT_POSTFIELDS, payload.c_str());
    }
    // HEAD uses NOBODY so libcurl does not wait for a body. A plain GET keeps libcurl's default.
    // Any other method, or a GET with a body, is forced with CUSTOMREQUEST, which keeps the
    // POSTFIELDS data but replaces the verb; DELETE with a JSON body sends DELETE plus the body.
    const std::string& method = request.method;
    if (method == "HEAD") set(h, CURLOPT_NOBODY, 1L);
    else if (method != "GET" || sends_content) set(h, CURLOPT_CUSTOMREQUEST, method.c_str());
}

// Checks in a fixed order. An exceeded limit is reported first even though curl_easy_perform
// returned a write error, and any status already received is kept. Any other error drops the
// status and names the most specific cause: refused address, then wait timeout, then libcurl's
// error buffer, then the generic text for the code.
TransferOutcome outcome_of(CURL* h, CURLcode code, Exchange& ex, const TransferLimits& limits, const char* error_text) {
    TransferOutcome out;
    out.body_bytes_read = ex.total;
    long status = 0;
    // 0 means no status line arrived, so status_code stays empty.
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) out.status_code = status;
    if (ex.over_limit) {
        out.kind = TransferOutcome::Kind::body_too_large;
        return out;
    }
    if (code != CURLE_OK) {
        out.status_code.reset();
        if (ex.refused_address) out.failure = "connection to an address that did not pass the target check was refused";
        else if (ex.wait_timed_out) out.failure = "no data within " + std::to_string(limits.wait_timeout.count()) + " ms";
        else out.failure = error_text[0] ? error_text : curl_easy_strerror(code);
        return out;
    }
    out.kind = TransferOutcome::Kind::answered;
    char* type = nullptr;
    // type is owned by the handle, so it is copied into a std::string before the handle is cleaned
    // up.
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) out.content_type = type;
    out.body = std::move(ex.body);
    return out;
}

}  // namespace

// allowed and the resolve entry come from target before any option is set. payload, headers,
// resolve and ex must stay alive until curl_easy_perform returns, because libcurl keeps pointers
// to them. Addresses that do not parse are left out of allowed.
TransferOutcome perform_transfer(const ParsedRequest& request, const CheckedTarget& target, const TransferLimits& limits) {
    global_init_once();
    EasyHandle easy(curl_easy_init());
    // If no handle can be created, the outcome keeps its default kind, failed.
    if (!easy) {
        TransferOutcome out;
        out.failure = "libcurl could not create a handle";
        return out;
    }
    Exchange ex;
    ex.handle = easy.get();
    ex.body_limit = limits.body_limit_bytes;
    ex.wait_timeout = limits.wait_timeout;
    for (const std::string& a : target.addresses)
        if (const auto parsed = parse_address(a)) ex.allowed.push_back(*parsed);
    HeaderList resolve;
    if (!is_ip_literal(target.hostname)) resolve.append(resolve_entry(target));

    // A null JSON body means the request has no body.
    const bool has_body = !request.body.is_null();
    const std::string payload = has_body ? body_bytes(request.body) : std::string();
    const std::string& method = request.method;
    // POST, PUT and PATCH without a body still say so: "Content-Length: 0".
    const bool sends_content = has_body || method == "POST" || method == "PUT" || method == "PATCH";
    HeaderList headers;
    fill_headers(headers, request, sends_content);

    // Zero-filled so outcome_of can tell whether libcurl wrote a message; an empty buffer falls
    // back to curl_easy_strerror.
    char error_text[CURL_ERROR_SIZE] = {};
    configure_guards(easy.get(), resolve, ex, limits, error_text);
    configure_request(easy.get(), request, headers, payload, sends_content);
    const CURLcode code = curl_easy_perform(easy.get());
    return outcome_of(easy.get(), code, ex, limits, error_text);
}

}  // namespace vantorix
