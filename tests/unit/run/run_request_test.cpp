/*
 * Unit tests for how RunRequest bodies are validated and normalised, and for how RunResponse is
 * written. Each case starts from a body that passes validation and overlays a few fields. The case
 * then compares the flattened list of validation errors, the trimmed values and defaults, or the
 * ordered keys of a written default response.
 */
#include <gtest/gtest.h>

#include "run/run_records.hpp"

using namespace vantorix;

namespace {

// Keys in extra replace the same keys in the valid base body, so each case changes only the fields
// it names and every other field stays valid.
Json body_with(const std::string& extra_json) {
    Json body = parse_json(R"({"curl": "curl https://api.example/x", "assertions": [{"type": "status_code", "operator": "equals", "expected": 200}]})");
    const Json extra = parse_json(extra_json);
    for (const auto& [k, v] : extra.items()) body[k] = v;
    return body;
}

// "field: msg" for every error, as the interface shows them.
std::vector<std::string> errors_of(const Json& body) {
    // An empty result means read_record accepted the body, so a case expecting {} asserts that the
    // input is valid.
    try {
        records::read_record<RunRequest>(body);
    } catch (const records::ValidationError& e) {
        std::vector<std::string> out;
        for (const auto& err : e.errors()) {
            std::string where;
            // The first loc element is dropped and the rest are joined with dots, integers printed
            // as indices, so an error on the first assertion reads "assertions.0".
            for (std::size_t i = 1; i < err.loc.size(); ++i)
                where += (i > 1 ? "." : "") + (err.loc[i].is_string() ? err.loc[i].get<std::string>() : std::to_string(err.loc[i].get<int>()));
            out.push_back(where + ": " + err.msg);
        }
        return out;
    }
    return {};
}

// Builds a JSON array of n identical valid status_code assertions; n = 0 yields "[]".
std::string assertions_json(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += std::string(i ? ", " : "") + R"({"type": "status_code", "operator": "equals", "expected": 200})";
    return out + "]";
}

}  // namespace

// Boundaries come in pairs: "curl " (5 chars) plus 9996 'a' is 10001 characters, one over the
// limit, while 20 assertions pass and 21 fail. Only the "curl" prefix is checked, so "curlx" is
// accepted. Several invalid fields are all reported, in field order.
TEST(RunRequestRules, CurlAndAssertionsFieldRules) {
    const struct {
        std::string extra;
        std::vector<std::string> errors;
    } cases[] = {
        {R"({"curl": "   "})", {"curl: must not be empty"}},
        {R"({"curl": "wget https://x"})", {"curl: curl must start with curl"}},
        {R"({"curl": "curlx https://x"})", {}},
        {R"({"curl": "curl )" + std::string(9996, 'a') + "\"}", {"curl: curl command is too large; limit is 10000 characters"}},
        {R"({"assertions": []})", {"assertions: assertions must not be empty"}},
        {R"({"assertions": )" + assertions_json(21) + "}", {"assertions: too many assertions; limit is 20"}},
        {R"({"assertions": )" + assertions_json(20) + "}", {}},
        {R"({"language": "de"})", {"language: Input should be 'ru' or 'en'"}},
        {R"({"curl": "", "assertions": []})", {"curl: must not be empty", "assertions: assertions must not be empty"}},
        {R"({"assertions": [{"type": "status_code", "operator": "equals", "expected": 99}]})",
         {"assertions.0: status_code expected must be an integer between 100 and 599"}},
    };
    // The overlay JSON is streamed on failure so the failing table row can be identified.
    for (const auto& c : cases) EXPECT_EQ(errors_of(body_with(c.extra)), c.errors) << c.extra;
}

// A whitespace-only scenario_name becomes absent rather than an empty string, and trimming also
// strips newlines from curl. Fields the body omits take the defaults checked below.
TEST(RunRequestRules, TrimmingAndDefaults) {
    const RunRequest r = records::read_record<RunRequest>(
        body_with(R"({"scenario_name": "   ", "environment": "  stage ", "curl": " \n  curl https://api.example/x  "})"));
    EXPECT_FALSE(r.scenario_name);
    EXPECT_EQ(r.environment, "stage");
    EXPECT_EQ(r.curl, "curl https://api.example/x");
    EXPECT_EQ(r.language, "en");
    EXPECT_TRUE(r.generate_pytest);
    EXPECT_FALSE(r.mask_sensitive_data);
    EXPECT_FALSE(r.kubernetes);
}

// Comparing the key list as a vector checks both presence and order, so the writer must emit every
// field, even for a default-constructed response, in this fixed sequence.
TEST(RunResponseRecord, AlwaysWritesAllTwentyTwoFields) {
    const Json written = records::write_record(RunResponse{});
    std::vector<std::string> keys;
    for (const auto& [k, v] : written.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "scenario_name", "environment", "status", "results", "curl_validation", "timeline", "request",
                        "response", "assertions", "kubernetes_logs", "summary", "investigation_report",
                        "investigation_report_unmasked", "investigation_report_masked", "markdown_report", "pytest_code",
                        "pytest_code_unmasked", "pytest_code_masked", "request_id", "correlation_id", "run_id",
                        "created_at"}));
}
