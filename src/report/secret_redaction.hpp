#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "report/report_records.hpp"

// The masked report variant is what users paste into tickets. Masking by key alone misses a secret that
// resurfaces elsewhere (a failed check's message, the run summary, a log line that echoes a token, the URL
// query), so the masked variant also hides every value the run itself marks as secret wherever it occurs.
namespace vantorix {

class SecretRedactor {
public:
    // Secrets are the values under sensitive keys of the request headers, request body, response body and
    // URL query of the input.
    explicit SecretRedactor(const ReportInput& input);

    // Every known secret replaced by the mask text, then e-mail addresses masked.
    std::string text(std::string_view text) const;
    // mask_sensitive_data, then text() on every string inside.
    Json value(const Json& value) const;
    // For a value recorded in masked form already (the masked request and response bodies): only the
    // known secrets are replaced.
    Json masked_value(const Json& value) const;

    const std::vector<std::string>& secrets() const { return secrets_; }

private:
    void collect(const Json& value, bool sensitive, std::unordered_map<std::string, bool>& key_cache);
    void add(std::string_view candidate);
    std::string replace_secrets(std::string_view text) const;

    std::vector<std::string> secrets_;  // longest first, so a secret holding another is replaced whole
    // A text is scanned once: each position's first two bytes are checked against a filter, and only then
    // its first four bytes looked up among the secrets (every secret has at least four bytes).
    std::bitset<65536> heads2_;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> heads4_;  // indexes into secrets_, longest first
};

// The copy of a masked input the renderings are made from: the request and response in masked form only
// (the plain forms are left out), the free texts the renderings show (URL, curl, summary, check texts and
// values, correlated log lines) redacted. Of the collection it keeps only what the renderings read: the
// namespace and each pod result's labels and correlated lines.
ReportInput _shareable_input(const ReportInput& input, const SecretRedactor& redactor);

}  // namespace vantorix
