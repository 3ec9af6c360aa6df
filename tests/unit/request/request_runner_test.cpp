/*
 * Tests run_request and perform_transfer against the shared target server's fixture endpoints.
 * send builds a ParsedRequest for a path on that server. echoed and echoed_headers read back what
 * /echo received. The cases fix the runner's contract. Any HTTP answer, including a 302 or a 500,
 * counts as a successful execution. The 262144-byte limit counts decoded bytes. Bodies become JSON
 * only for application/json answers. The time-out bounds each wait separately. Policy and
 * control-character checks refuse a request before anything is sent.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include "request/http_transfer.hpp"
#include "request/request_runner.hpp"
#include "target_server.hpp"

namespace vantorix {
namespace {

using testing::shared_target;

// A single message covers both refused connections and time-outs, so the tests cannot and do not
// tell them apart.
constexpr const char* FAILED = "Request execution failed: remote service unavailable or timed out";

// Defaults to 5 s; the time-out tests pass shorter values.
RunnerOptions local_options(double timeout_seconds = 5.0) {
    RunnerOptions o;
    o.allow_private_targets = true;
    o.timeout_seconds = timeout_seconds;
    return o;
}

// lift becomes run_request's second argument; the body-limit cases show that it removes the
// 262144-byte cap.
RunExecutionResult send(const std::string& method, const std::string& path, Headers headers = {}, Json body = nullptr,
                        bool lift = false, const RunnerOptions& options = local_options()) {
    return run_request(ParsedRequest{method, shared_target().url(path), std::move(headers), std::move(body)}, lift, options);
}

// The echoed headers as (name, value) pairs in the order received.
std::vector<std::pair<std::string, std::string>> echoed_headers(const RunExecutionResult& r) {
    std::vector<std::pair<std::string, std::string>> out;
    // Reading the echoed pairs in order keeps duplicates and their sequence, which a name-keyed
    // map would lose.
    for (const Json& h : r.body.at("headers")) out.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    return out;
}

// The first echoed header of that name, ignoring letter case.
std::optional<std::string> echoed(const RunExecutionResult& r, const std::string& name) {
    // strcasecmp compares ASCII letters case-insensitively, so of X-A and x-a the one received
    // first is returned.
    for (const auto& [k, v] : echoed_headers(r))
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

TEST(RunRequest, SendsMethodHeadersInOrderAndJsonBody) {
    // The lowercase method is expected to arrive unchanged. X-A and x-a are both sent as separate
    // headers, and the empty X-Empty value is still sent.
    const RunExecutionResult r =
        send("patch", "/echo?q=1", {{"X-B", "2"}, {"X-A", "1"}, {"x-a", "lower"}, {"X-Empty", ""}},
             Json::parse(R"({"name": "Ünï", "n": [1, 2.5]})"));
    ASSERT_EQ(r.status, "success") << r.error_message.value_or("");
    EXPECT_EQ(r.status_code, 200);
    EXPECT_FALSE(r.error_message);
    EXPECT_EQ(r.body["method"], "patch");
    EXPECT_EQ(r.body["query"], "q=1");
    // The echoed body is raw text; re-parsing it compares the content without depending on how the
    // runner spaced its JSON.
    EXPECT_EQ(parse_json(r.body["body"].get<std::string>()), Json::parse(R"({"name": "Ünï", "n": [1, 2.5]})"));
    // A JSON body with no Content-Type given gets application/json added.
    EXPECT_EQ(echoed(r, "Content-Type"), "application/json");
    EXPECT_EQ(echoed(r, "X-Empty"), "");
    // No Expect header reaches the server even though the request carries a body.
    EXPECT_FALSE(echoed(r, "Expect"));
    std::vector<std::string> custom;
    for (const auto& [k, v] : echoed_headers(r))
        if (k.rfind("X-", 0) == 0 || k.rfind("x-", 0) == 0) custom.push_back(k + "=" + v);
    // Custom headers arrive in the caller's order, with case-differing duplicates kept.
    EXPECT_EQ(custom, (std::vector<std::string>{"X-B=2", "X-A=1", "x-a=lower", "X-Empty="}));
}

TEST(RunRequest, ContentTypeOnlyWhenTheRequestNamesNone) {
    struct Case {
        Headers headers;
        Json body;
        std::optional<std::string> content_type;
        std::string sent;
    };
    // Each row gives the caller's headers, the body, the Content-Type expected on the wire
    // (nullopt for none) and the exact bytes sent. A caller's Content-Type is honoured whatever
    // its letter case. The JSON array goes out compactly as [1], and a text body gets no type
    // added.
    const std::vector<Case> cases{
        {{{"content-type", "application/vnd.api+json"}}, Json::parse(R"([1])"), "application/vnd.api+json", "[1]"},
        {{}, "a=1&b=2", std::nullopt, "a=1&b=2"},                    // text: bytes unchanged, no type added
        {{{"Content-Type", "text/csv"}}, "x,y", "text/csv", "x,y"},
        {{}, nullptr, std::nullopt, ""},                               // POST without a body
    };
    for (const Case& c : cases) {
        const RunExecutionResult r = send("POST", "/echo", c.headers, c.body);
        ASSERT_EQ(r.status, "success");
        EXPECT_EQ(echoed(r, "Content-Type"), c.content_type) << c.sent;
        EXPECT_EQ(r.body["body"], c.sent);
        // Content-Length always equals the bytes sent, so it is 0 when there is no body.
        EXPECT_EQ(echoed(r, "Content-Length"), std::to_string(c.sent.size()));
    }
}

TEST(RunRequest, RedirectIsTheResultAndItsTargetIsNeverCalled) {
    shared_target().reset_calls();
    const RunExecutionResult r = send("GET", "/redirect");
    EXPECT_EQ(r.status, "success");
    EXPECT_EQ(r.status_code, 302);
    // One call to /redirect and none to its target show that the 302 is returned as it is, without
    // being followed.
    EXPECT_EQ(shared_target().calls("/redirect"), 1);
    EXPECT_EQ(shared_target().calls("/redirect-target"), 0);
}

TEST(RunRequest, ErrorStatusIsStillASuccessfulExecution) {
    const RunExecutionResult r = send("GET", "/status/500");
    EXPECT_EQ(r.status, "success");
    EXPECT_EQ(r.status_code, 500);
    EXPECT_EQ(r.body, Json::parse(R"({"status": 500})"));
}

TEST(RunRequest, BodySizeLimitCountsDecodedBytes) {
    struct Case {
        std::string path;
        bool lift;
        bool ok;
    };
    // 262144 bytes pass and 262145 fail whether they arrive raw or gzip-compressed, so the limit
    // applies after decompression. Lifting it allows even 2000000 bytes.
    const std::vector<Case> cases{
        {"/bytes/262144", false, true}, {"/bytes/262145", false, false}, {"/bytes/262145", true, true},
        {"/gzip/262144", false, true},  {"/gzip/262145", false, false},  {"/bytes/2000000", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.lift ? " lifted" : ""));
        const RunExecutionResult r = send("GET", c.path, {}, nullptr, c.lift);
        // The status code survives even when the oversized body was dropped.
        EXPECT_EQ(r.status_code, 200);
        if (c.ok) {
            EXPECT_EQ(r.status, "success");
            // The number after the last slash is the expected size; for example, /bytes/262144
            // must give 262144 bytes, all of them 'a'.
            EXPECT_EQ(r.body.get<std::string>().size(), std::stoul(c.path.substr(c.path.rfind('/') + 1)));
            EXPECT_EQ(r.body.get<std::string>().find_first_not_of('a'), std::string::npos);
        } else {
            EXPECT_EQ(r.status, "error");
            EXPECT_EQ(r.error_message, "Response body exceeded safety limit of 262144 bytes");
            EXPECT_TRUE(r.body.is_null());
        }
    }
}

TEST(RunRequest, BodyFollowsTheExactJsonContentType) {
    // The values expected in place of the bytes that are not valid UTF-8 in the invalid-json and
    // invalid-utf8 answers.
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string path;
        Json body;
    };
    // The json-charset, gzip-json and 404 answers come back as parsed JSON. The problem,
    // empty-json, invalid-json and invalid-utf8 answers come back as text, and none of them fails
    // the run.
    const std::vector<Case> cases{
        {"/json-charset", Json::parse(R"({"ok": true, "items": [1, 2]})")},
        {"/gzip-json", Json::parse(R"({"ok": true, "items": [1, 2]})")},
        {"/problem", R"({"ok": true, "items": [1, 2]})"},  // problem+json is not "application/json"
        {"/empty-json", ""},
        {"/invalid-json", "{\"broken\": \"" + replacement + replacement + "caf\xc3\xa9"},
        {"/invalid-utf8", "ab" + replacement + "cd" + replacement + "(ef"},
        {"/status/404", Json::parse(R"({"status": 404})")},
    };
    for (const Case& c : cases) {
        const RunExecutionResult r = send("GET", c.path);
        EXPECT_EQ(r.status, "success") << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        // Comparing types separates a string that holds JSON text from the parsed value it would
        // become.
        EXPECT_EQ(r.body.type(), c.body.type()) << c.path;
    }
}

TEST(RunRequest, TimeOutBoundsEachWaitNotTheWholeExchange) {
    // A 4 s delay against a 0.5 s time-out fails after at least 500 ms and well before the server
    // would have finished.
    const RunExecutionResult slow = send("GET", "/slow?seconds=4", {}, nullptr, false, local_options(0.5));
    EXPECT_EQ(slow.status, "error");
    EXPECT_EQ(slow.error_message, FAILED);
    EXPECT_FALSE(slow.status_code);
    EXPECT_GE(slow.duration_ms, 500);
    EXPECT_LT(slow.duration_ms, 3500);
    // Four bytes 0.4 s apart: 1.6 s in all, but no single wait reaches the 1.5 s time-out.
    const RunExecutionResult trickle = send("GET", "/trickle?chunks=4&interval=0.4", {}, nullptr, false, local_options(1.5));
    EXPECT_EQ(trickle.status, "success") << trickle.error_message.value_or("");
    EXPECT_EQ(trickle.body, "aaaa");
    // At least 1500 ms passed in total, past the 1.5 s time-out, yet the run succeeded because
    // each gap was only 0.4 s.
    EXPECT_GE(trickle.duration_ms, 1500);
}

TEST(RunRequest, UnreachableTargetIsAnExecutionFailure) {
    // Nothing listens on this port, so the connection fails, with no status code and a null body.
    const std::string url = "http://127.0.0.1:" + std::to_string(testing::unused_port()) + "/";
    const RunExecutionResult r = run_request(ParsedRequest{"GET", url, {}, nullptr}, false, local_options());
    EXPECT_EQ(r.status, "error");
    EXPECT_EQ(r.error_message, FAILED);
    EXPECT_FALSE(r.status_code);
    EXPECT_TRUE(r.body.is_null());
}

TEST(RunRequest, RefusedTargetsAreBlockedBeforeAnyCall) {
    struct Case {
        std::string url;
        std::optional<bool> allow_private;
        std::string message;
    };
    const std::vector<Case> cases{
        {"ftp://example.com/file", true, "Request blocked by security policy: Only http and https URLs are allowed"},
        {"http:///path", true, "Request blocked by security policy: URL hostname is required"},
        {"http://localhost:1/", false,
         "Request blocked by security policy: Requests to localhost or local network hostnames are not allowed"},
        {"http://10.1.2.3/", false,
         "Request blocked by security policy: Requests to private, loopback, link-local, or reserved addresses are not allowed"},
    };
    for (const Case& c : cases) {
        RunnerOptions o;
        o.allow_private_targets = c.allow_private;
        const RunExecutionResult r = run_request(ParsedRequest{"GET", c.url, {}, nullptr}, false, o);
        EXPECT_EQ(r.status, "error") << c.url;
        EXPECT_EQ(r.error_message, c.message);
        EXPECT_FALSE(r.status_code);
        // A duration is still recorded, and it is never negative, for a request refused before
        // sending.
        EXPECT_GE(r.duration_ms, 0);
    }
}

TEST(RunRequest, ControlCharactersAreNeverSentAltered) {
    shared_target().reset_calls();
    // The rows cover a NUL and a DEL in header values, a control byte in a header name, a NUL in
    // the URL, and a method containing a space. The control byte in the name appears escaped as
    // \x01 in the message. The explicit length 7 keeps each embedded NUL, which a plain literal
    // would cut off.
    const std::vector<std::pair<ParsedRequest, std::string>> cases{
        {{"GET", shared_target().url("/echo"), {{"X-Token", std::string("abc\0def", 7)}}, nullptr},
         "Request not sent: the value of header 'X-Token' contains a control character"},
        {{"GET", shared_target().url("/echo"), {{"X-Inject", "a\x7f"}}, nullptr},
         "Request not sent: the value of header 'X-Inject' contains a control character"},
        {{"GET", shared_target().url("/echo"), {{std::string("X-\x01" "Bad"), "v"}}, nullptr},
         "Request not sent: header 'X-\\x01Bad' contains a control character"},
        {{"GET", shared_target().url("/echo") + std::string("\0/admin", 7), {}, nullptr},
         "Request not sent: the URL contains a control character"},
        {{"GET /admin", shared_target().url("/echo"), {}, nullptr},
         "Request not sent: the request method 'GET /admin' is not a valid method"},
    };
    for (const auto& [request, message] : cases) {
        const RunExecutionResult r = run_request(request, false, local_options());
        EXPECT_EQ(r.status, "error");
        EXPECT_EQ(r.error_message, message);
        EXPECT_FALSE(r.status_code);
    }
    // The counter staying 0 shows that every refusal happened before any byte reached the server.
    EXPECT_EQ(shared_target().calls("/echo"), 0);
    // A tab inside a value is ordinary header text.
    const RunExecutionResult tab = send("GET", "/echo", {{"X-Tab", "a\tb"}});
    EXPECT_EQ(echoed(tab, "X-Tab"), "a\tb");
}

// The connection goes only to the addresses the target check established.
TEST(PerformTransfer, ConnectsOnlyToCheckedAddresses) {
    const int port = shared_target().port();
    // Allows 3 s per wait and a body limit of 262144 bytes. The second argument of each transfer
    // gives the host, the port and the checked addresses it may connect to.
    const TransferLimits limits{std::chrono::milliseconds(3000), 262144};
    auto request = [&](const std::string& host) {
        return ParsedRequest{"GET", "http://" + host + ":" + std::to_string(port) + "/echo", {}, nullptr};
    };
    // A name that no resolver knows reaches the server through the pinned address alone.
    const TransferOutcome pinned = perform_transfer(request("pinned.invalid"), {"pinned.invalid", port, {"127.0.0.1"}}, limits);
    EXPECT_EQ(pinned.kind, TransferOutcome::Kind::answered) << pinned.failure;
    EXPECT_NE(pinned.body.find("pinned.invalid"), std::string::npos);  // Host header keeps the name
    // "localhost" pinned elsewhere is not resolved again to the address where the server listens.
    const TransferOutcome elsewhere = perform_transfer(request("localhost"), {"localhost", port, {"127.0.0.2"}}, limits);
    EXPECT_EQ(elsewhere.kind, TransferOutcome::Kind::failed);
    // An address that did not pass the check is refused before connecting.
    const TransferOutcome refused = perform_transfer(request("127.0.0.1"), {"127.0.0.1", port, {"127.0.0.3"}}, limits);
    EXPECT_EQ(refused.kind, TransferOutcome::Kind::failed);
    EXPECT_NE(refused.failure.find("did not pass the target check"), std::string::npos) << refused.failure;
}

// The TLS server presents the self-signed test certificate, so verification is expected to fail
// before any answer is read.
TEST(PerformTransfer, VerifiesCertificates) {
    const testing::TargetServer tls_target(true);
    const int port = tls_target.port();
    const ParsedRequest request{"GET", "https://localhost:" + std::to_string(port) + "/echo", {}, nullptr};
    const TransferOutcome out =
        perform_transfer(request, {"localhost", port, {"127.0.0.1"}}, {std::chrono::milliseconds(3000), 262144});
    // The failure text must mention the certificate, which separates this case from a plain
    // connection error.
    EXPECT_EQ(out.kind, TransferOutcome::Kind::failed);
    EXPECT_NE(out.failure.find("certificate"), std::string::npos) << out.failure;
}

}  // namespace
}  // namespace vantorix
