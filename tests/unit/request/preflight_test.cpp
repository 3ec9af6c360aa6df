/*
 * Exercises _preflight_curl against the shared local target server. It parses a curl command and,
 * when its third argument is true, injects correlation ids. It then sends the request once and
 * returns the parsed request, the recorded request, the execution, the response and a
 * CurlValidationResponse. The tests check three things. Secrets are masked only in the recorded
 * copy. executable reflects whether the exchange was carried out, not what status came back. A
 * parse error throws before anything is sent.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "request/preflight.hpp"
#include "target_server.hpp"

namespace vantorix {
namespace {

using testing::shared_target;

// Permits the loopback target server. The runner tests show that with allow_private_targets false
// such addresses are blocked.
RunnerOptions local_target() {
    RunnerOptions o;
    o.allow_private_targets = true;
    o.timeout_seconds = 5;
    return o;
}

// The echo endpoint returns headers as [name, value] pairs. The name comparison here is exact, so
// letter case matters.
bool sent_header(const Json& echo_body, const std::string& name) {
    for (const Json& h : echo_body.at("headers"))
        if (h[0] == name) return true;
    return false;
}

TEST(PreflightCurl, InjectsIdsSendsOnceAndMasksTheRecordedRequest) {
    shared_target().reset_calls();
    const std::string curl = "curl " + shared_target().url("/echo") +
                             " -H 'Authorization: Bearer s3cret' -H 'X-Request-ID: mine' -d '{\"token\": \"t\", \"n\": 1}'";
    // The supplied run-id replaces the command's own X-Request-ID value in place, and is then
    // appended as X-Correlation-ID.
    const PreflightResult p = _preflight_curl(curl, false, true, std::string("run-id"), std::nullopt, local_target());
    EXPECT_EQ(shared_target().calls("/echo"), 1);

    EXPECT_EQ(p.parsed.headers, (Headers{{"Authorization", "Bearer s3cret"},
                                         {"X-Request-ID", "run-id"},
                                         {"X-Correlation-ID", "run-id"}}));
    EXPECT_EQ(p.request.request_id, "run-id");
    EXPECT_EQ(p.request.correlation_id, "run-id");
    // Masking appears only in the written record. The parsed headers above still hold the real
    // bearer token, and the raw body below still holds the real token value.
    EXPECT_EQ(records::write_record(p.request)["headers_masked"],
              Json::parse(R"({"Authorization": "***MASKED***", "X-Request-ID": "run-id", "X-Correlation-ID": "run-id"})"));
    EXPECT_EQ(p.request.body_masked, Json::parse(R"({"token": "***MASKED***", "n": 1})"));
    EXPECT_EQ(p.request.body, Json::parse(R"({"token": "t", "n": 1})"));

    EXPECT_EQ(p.execution.status, "success");
    EXPECT_TRUE(sent_header(p.response.body, "X-Request-ID"));
    EXPECT_TRUE(sent_header(p.response.body, "X-Correlation-ID"));
    EXPECT_EQ(p.response.status_code, 200);
    // The response reports the same duration measurement as the execution.
    EXPECT_EQ(p.response.duration_ms, p.execution.duration_ms);

    const CurlValidationResponse& v = p.validation;
    EXPECT_TRUE(v.syntax_valid);
    EXPECT_TRUE(v.executable);
    EXPECT_FALSE(v.error);
    ASSERT_TRUE(v.parsed_request && v.response_preview);
    // The validation's parsed_request is compared with the recorded request through their written
    // JSON forms.
    EXPECT_EQ(records::write_record(*v.parsed_request), records::write_record(p.request));
}

TEST(PreflightCurl, WithoutInjectionNoIdsAreSentOrRecorded) {
    const PreflightResult p = _preflight_curl("curl " + shared_target().url("/echo"), false, false, std::nullopt,
                                              std::nullopt, local_target());
    EXPECT_TRUE(p.parsed.headers.empty());
    EXPECT_FALSE(p.request.request_id);
    EXPECT_FALSE(p.request.correlation_id);
    EXPECT_FALSE(sent_header(p.response.body, "X-Request-ID"));
    EXPECT_FALSE(sent_header(p.response.body, "X-Correlation-ID"));
}

TEST(PreflightCurl, ExecutableMeansCarriedOutNotAGoodAnswer) {
    struct Case {
        std::string path;
        bool local_mode;
        bool executable;
        std::optional<std::int64_t> status_code;
        std::optional<std::string> error;
    };
    // The port was bound and then released, so nothing listens on it and the connection fails.
    const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_port()) + "/x";
    // A 500 answer is still executable. A body one byte past 262144 keeps status 200 but fails,
    // unless local mode, the second argument, lifts the limit. The dead port gives no status and
    // the generic failure message.
    const std::vector<Case> cases{
        {shared_target().url("/status/500"), false, true, 500, std::nullopt},
        {shared_target().url("/bytes/262145"), false, false, 200, "Response body exceeded safety limit of 262144 bytes"},
        {shared_target().url("/bytes/262145"), true, true, 200, std::nullopt},
        {dead, false, false, std::nullopt, "Request execution failed: remote service unavailable or timed out"},
    };
    for (const Case& c : cases) {
        const PreflightResult p = _preflight_curl("curl " + c.path, c.local_mode, false, std::nullopt, std::nullopt, local_target());
        EXPECT_TRUE(p.validation.syntax_valid) << c.path;
        EXPECT_EQ(p.validation.executable, c.executable) << c.path;
        EXPECT_EQ(p.validation.error, c.error) << c.path;
        EXPECT_EQ(p.response.status_code, c.status_code) << c.path;
        // Even when execution failed, the preview carries both status_code and duration_ms keys;
        // status_code is null only when no answer arrived.
        const Json preview = records::write_record(p.validation)["response_preview"];
        EXPECT_TRUE(preview.contains("status_code") && preview.contains("duration_ms"));
        EXPECT_EQ(preview["status_code"].is_null(), !c.status_code.has_value());
    }
}

TEST(PreflightCurl, ParseFailurePropagatesAndSendsNothing) {
    shared_target().reset_calls();
    // The trailing -H has no value, so parsing throws; the call count staying 0 shows the throw
    // happens before sending.
    EXPECT_THROW(_preflight_curl("curl " + shared_target().url("/echo") + " -H", false, true, std::nullopt, std::nullopt,
                                 local_target()),
                 ValueError);
    EXPECT_EQ(shared_target().calls("/echo"), 0);
}

// A default-constructed response has both flags false and no request or preview, and these are
// written as JSON nulls.
TEST(CurlValidationResponse, WithoutARequestWritesNulls) {
    CurlValidationResponse v;
    v.error = "curl command must not be empty";
    EXPECT_EQ(records::write_record(v), Json::parse(R"({"syntax_valid": false, "executable": false, "parsed_request": null,
                                                       "response_preview": null, "error": "curl command must not be empty"})"));
}

}  // namespace
}  // namespace vantorix
