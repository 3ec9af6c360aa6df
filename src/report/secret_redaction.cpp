/*
 * Builds the secret list for the masked report variant and applies it. The constructor gathers
 * candidates from sensitive header values, sensitive body fields and sensitive query parameters.
 * It sorts them longest first, drops duplicates and indexes their first bytes; text, value and
 * masked_value then scan each string once and put MASK_TEXT over every occurrence.
 * _shareable_input copies a ReportInput field by field through one redactor. That redactor has to
 * be built from the full input, because the copy drops the plain headers and bodies its
 * constructor reads.
 */
#include "report/secret_redaction.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "core/url.hpp"
#include "security/masking.hpp"

namespace vantorix {

namespace {

// A whole secret value shorter than this is too likely to occur by chance in unrelated text.
constexpr std::size_t MIN_SECRET_CHARS = 4;
// Pieces of a secret (the token after "Bearer", a cookie's value) must be longer still.
constexpr std::size_t MIN_PIECE_CHARS = 8;

// Splits on any of the separator characters and drops empty pieces: "a;;b" gives "a" and "b", and
// empty text gives nothing.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The caller must ensure two bytes exist at `at`.
std::uint32_t head2(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8;
}

// Reads four bytes. Every stored secret has at least four code points and so at least four bytes,
// which keeps head4(secret, 0) in range.
std::uint32_t head4(std::string_view text, std::size_t at) {
    return head2(text, at) | head2(text, at + 2) << 16;
}

// An absent text stays absent.
void redact_optional(std::optional<std::string>& text, const SecretRedactor& redactor) {
    if (text) text = redactor.text(*text);
}

}  // namespace

SecretRedactor::SecretRedactor(const ReportInput& input) {
    // Bodies repeat the same keys many times over; each key's check runs once.
    std::unordered_map<std::string, bool> key_cache;
    // A header under a sensitive name is secret as a whole; bodies start out not sensitive until a
    // sensitive key is met.
    for (const auto& [name, value] : input.request.headers) collect(value, _is_sensitive_key(name), key_cache);
    collect(input.request.body, false, key_cache);
    collect(input.response.body, false, key_cache);
    // Query pairs split on "&" and ";". Only the part after the first "=" of a sensitive name is
    // added, and a pair without "=" is ignored.
    const std::string query = split_url(input.request.url).query;
    for (std::string_view pair : split_any(query, "&;")) {
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && _is_sensitive_key(pair.substr(0, eq))) add(pair.substr(eq + 1));
    }
    // Ties are ordered by text so that equal strings sit next to each other for std::unique.
    std::sort(secrets_.begin(), secrets_.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    // std::unique removes only adjacent duplicates, which the sort has grouped.
    secrets_.erase(std::unique(secrets_.begin(), secrets_.end()), secrets_.end());
    for (std::size_t i = 0; i < secrets_.size(); ++i) {
        heads2_.set(head2(secrets_[i], 0));
        // Indexes are pushed in ascending order, so each bucket keeps the longest-first order of
        // secrets_.
        heads4_[head4(secrets_[i], 0)].push_back(i);
    }
}

void SecretRedactor::collect(const Json& value, bool sensitive, std::unordered_map<std::string, bool>& key_cache) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            // try_emplace inserts false first, so _is_sensitive_key runs only for a key not seen
            // before.
            auto [cached, added] = key_cache.try_emplace(key, false);
            if (added) cached->second = _is_sensitive_key(key);
            // Sensitivity is inherited: everything beneath a sensitive key counts as secret.
            collect(item, sensitive || cached->second, key_cache);
        }
    } else if (value.is_array()) {
        for (const Json& item : value) collect(item, sensitive, key_cache);
    } else if (sensitive && value.is_string()) {
        add(value.get_ref<const std::string&>());
    } else if (sensitive && value.is_number()) {
        // A number is added by its compact text, for example 123456 as "123456".
        add(compact_json(value));
    }
}

void SecretRedactor::add(std::string_view candidate) {
    // A value that is already the mask text is not collected, so the mask is never replaced by
    // itself.
    if (candidate == MASK_TEXT) return;
    if (unicode::length(candidate) >= MIN_SECRET_CHARS) secrets_.emplace_back(candidate);
    // "Bearer <token>", "a=1; b=2": the token and the cookie values may turn up on their own.
    for (std::string_view piece : split_any(candidate, " \t;,")) {
        // Of a "name=value" piece only the value is secret.
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) piece = piece.substr(eq + 1);
        // The size test skips a piece equal to the whole candidate, which was handled above. With
        // "Bearer abcdefgh12", "Bearer" (6) is too short and "abcdefgh12" (10) is added. With
        // "sid=abcdefgh1; x=2", "abcdefgh1" is added and "2" is not.
        if (piece.size() != candidate.size() && unicode::length(piece) >= MIN_PIECE_CHARS) secrets_.emplace_back(piece);
    }
}

// Secrets are replaced before e-mail masking runs.
std::string SecretRedactor::text(std::string_view text) const { return mask_emails(replace_secrets(text)); }

std::string SecretRedactor::replace_secrets(std::string_view text) const {
    if (secrets_.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t matched = 0;
        // A position needs four bytes left for head4; no secret is shorter, so the tail is copied
        // unchanged. The two-byte bitset rejects most positions before any map lookup.
        if (i + 4 <= text.size() && heads2_.test(head2(text, i))) {
            if (const auto found = heads4_.find(head4(text, i)); found != heads4_.end()) {
                // The first match wins, and buckets are longest first. With secrets "abcdefgh" and
                // "abcd", text "abcdefgh" is masked whole rather than leaving "efgh".
                for (std::size_t index : found->second) {
                    if (text.compare(i, secrets_[index].size(), secrets_[index]) == 0) {
                        matched = secrets_[index].size();
                        break;
                    }
                }
            }
        }
        if (matched) {
            out += MASK_TEXT;
            i += matched;
        } else {
            out += text[i++];
        }
    }
    return out;
}

Json SecretRedactor::value(const Json& value) const {
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items())
            out[key] = _is_sensitive_key(key) ? Json(std::string(MASK_TEXT)) : this->value(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(this->value(item));
        return out;
    }
    if (value.is_string()) return text(value.get_ref<const std::string&>());
    return value;
}

Json SecretRedactor::masked_value(const Json& value) const {
    // With no secrets the value is returned unchanged without walking it.
    if (secrets_.empty()) return value;
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) out[key] = masked_value(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(masked_value(item));
        return out;
    }
    // Only known secrets are replaced here; unlike value(), no e-mail masking is applied.
    if (value.is_string()) return replace_secrets(value.get_ref<const std::string&>());
    return value;
}

ReportInput _shareable_input(const ReportInput& input, const SecretRedactor& redactor) {
    ReportInput out;
    out.scenario_name = input.scenario_name;
    out.environment = input.environment;
    out.language = input.language;
    // The curl text can repeat header values and the body, so it is redacted as free text.
    if (input.curl) out.curl = redactor.text(*input.curl);
    out.mask_sensitive_data = input.mask_sensitive_data;
    out.run_id = input.run_id;
    out.created_at = input.created_at;
    out.status = input.status;
    out.summary = redactor.text(input.summary);
    out.pytest_generated = input.pytest_generated;
    out.request_id = input.request_id;
    out.correlation_id = input.correlation_id;
    // The timeline feeds only the findings, which are redacted on their own.

    RequestResult& request = out.request;
    request.method = input.request.method;
    request.url = redactor.text(input.request.url);
    // Only the masked headers are copied, each passed through masked_value; the plain headers stay
    // empty.
    for (const auto& [name, value] : input.request.headers_masked) request.headers_masked.emplace_back(name, redactor.masked_value(value));
    request.body_masked = redactor.masked_value(input.request.body_masked);
    request.request_id = input.request.request_id;
    request.correlation_id = input.request.correlation_id;

    out.response.status_code = input.response.status_code;
    out.response.duration_ms = input.response.duration_ms;
    out.response.body_masked = redactor.masked_value(input.response.body_masked);

    // The results are copied first, then each text field is redacted in place.
    out.assertions = input.assertions;
    for (AssertionResult& result : out.assertions) {
        result.message = redactor.text(result.message);
        for (std::optional<std::string>* text : {&result.path, &result.warning_text, &result.query, &result.original_line,
                                                 &result.resolved_path, &result.check})
            redact_optional(*text, redactor);
        // value() also replaces anything under sensitive keys inside expected and actual.
        result.expected = redactor.value(result.expected);
        result.actual = redactor.value(result.actual);
        result.matched_object_preview = redactor.value(result.matched_object_preview);
    }

    if (input.kubernetes_logs) {
        MultiPodLogsResult& logs = out.kubernetes_logs.emplace();
        logs.status = input.kubernetes_logs->status;
        logs.namespace_ = input.kubernetes_logs->namespace_;
        for (const PodLogsResult& source : input.kubernetes_logs->logs) {
            // Only these fields are copied; any other pod result field keeps its default.
            PodLogsResult pod;
            pod.status = source.status;
            pod.service_name = source.service_name;
            pod.selector = source.selector;
            pod.pod = source.pod;
            pod.correlated_logs = redactor.text(source.correlated_logs);
            logs.logs.push_back(std::move(pod));
        }
    }
    return out;
}

}  // namespace vantorix
