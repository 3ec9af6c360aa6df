#pragma once
#include <string>
#include <string_view>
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

    const std::vector<std::string>& secrets() const { return secrets_; }

private:
    void collect(const Json& value, bool sensitive);
    void add(std::string_view candidate);

    std::vector<std::string> secrets_;  // longest first, so a secret holding another is replaced whole
};

// The copy of a masked input the renderings are made from: the request and response in masked form only,
// and the free texts they show (URL, curl, summary, check texts and values, correlated log lines) redacted.
ReportInput _shareable_input(const ReportInput& input, const SecretRedactor& redactor);

}  // namespace vantorix
