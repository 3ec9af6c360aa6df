/*
 * Unit tests for the security helpers and settings parsing: sensitive-key detection and masking,
 * input-size limits, public-IP and target-URL checks, local-development detection and API-key
 * selection, the sliding-window rate limiter, and the environment helpers behind the UI config
 * script. The tests need no network except for name resolution in the target checks.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "security/api_key.hpp"
#include "security/limits.hpp"
#include "security/masking.hpp"
#include "security/rate_limiter.hpp"
#include "security/target_guard.hpp"

using namespace vantorix;

// Matching ignores case. A sensitive word counts when it forms a whole dash- or
// underscore-separated piece, as in user_password. The camelCase apiKey, near-spellings like
// passwd and tokens, and empty or separator-only keys are not sensitive.
TEST(SensitiveKeys, WholeKeysAndOneWordPieces) {
    for (const char* key : {"Authorization", "PASSWORD", "X-API-Key", "api-key", "Refresh-Token", "X-Auth-Token",
                            "Set-Cookie", "user_password", "client_secret", "Proxy-Authorization", "session"})
        EXPECT_TRUE(_is_sensitive_key(key)) << key;
    for (const char* key : {"apiKey", "passwd", "tokens", "secretName", "x_api", "access", "", "__"})
        EXPECT_FALSE(_is_sensitive_key(key)) << key;
}

// A sensitive key's value is replaced whole even when it is an object. Each email in a string
// keeps its first character and domain, several per string. Numbers, booleans and null pass
// through, masking reaches objects inside arrays, and the comparison with before shows the input
// is not modified.
TEST(Masking, ReplacesSensitiveValuesWholeAndMasksEmails) {
    const Json input = parse_json(R"({"token": {"nested": 1}, "user": "john.doe@example.com, ann@mail.co",
        "n": 5, "f": 1.5, "b": false, "z": null, "list": [{"Password": "p"}, "no at sign"]})");
    const Json before = input;
    const Json masked = mask_sensitive_data(input);
    EXPECT_EQ(compact_json(masked),
              R"({"token": "***MASKED***", "user": "j***@example.com, a***@mail.co", "n": 5, "f": 1.5, "b": false, "z": null, "list": [{"Password": "***MASKED***"}, "no at sign"]})");
    EXPECT_EQ(input, before);
}

// The 10000 limit is inclusive and counts characters: 10000 Cyrillic letters take 20000 bytes in
// UTF-8 yet pass.
TEST(Limits, CurlLengthAndAssertionCount) {
    EXPECT_NO_THROW(validate_curl_length(std::string(10000, 'x')));
    try {
        validate_curl_length(std::string(10001, 'x'));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "curl command is too large; limit is 10000 characters");
    }
    // Characters, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 10000; ++i) cyrillic += "Ж";
    EXPECT_NO_THROW(validate_curl_length(cyrillic));
    EXPECT_NO_THROW(validate_assertions_count(20));
    EXPECT_THROW(validate_assertions_count(21), ValueError);
}

TEST(PublicAddress, SpecialPurposeBlocksAreNotPublic) {
    for (const char* a : {"10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.0.5", "127.0.0.1", "169.254.1.1",
                          "224.0.0.1", "240.0.0.1", "0.0.0.0", "255.255.255.255", "100.64.0.1", "198.18.0.1",
                          "::1", "::", "fe80::1", "fc00::1", "fd12::1", "ff02::1", "::ffff:8.8.8.8", "2001:db8::1",
                          "2002:c0a8:0001::1", "not-an-ip"})
        EXPECT_FALSE(_is_public_ip(a)) << a;
    for (const char* a : {"8.8.8.8", "1.1.1.1", "172.32.0.1", "2606:4700:4700::1111", "2002:0808:0808::1"})
        EXPECT_TRUE(_is_public_ip(a)) << a;
}

namespace {
// Returns "" when the URL is accepted, otherwise the refusal text, so one table can hold both
// outcomes.
std::string refusal(const std::string& url, std::optional<bool> allow_private) {
    try {
        validate_public_url(url, allow_private);
        return "";
    } catch (const ValueError& e) {
        return e.what();
    }
}
}  // namespace

// Checks run in order: scheme (refused even with allow_private), hostname presence, local names
// such as localhost or .local, literal private addresses including the short form 127.1, then DNS
// resolution. allow_private skips only the local and private checks, and the scheme test ignores
// case.
TEST(TargetCheck, RefusalsInOrder) {
    const struct {
        const char* url;
        bool allow_private;
        const char* message;
    } cases[] = {
        {"ftp://example.com/x", true, "Only http and https URLs are allowed"},
        {"http:///path", true, "URL hostname is required"},
        {"http://localhost:8080/", false, "Requests to localhost or local network hostnames are not allowed"},
        {"http://printer.local/", false, "Requests to localhost or local network hostnames are not allowed"},
        {"http://10.1.2.3/", false, "Requests to private, loopback, link-local, or reserved addresses are not allowed"},
        {"http://[::1]:9/", false, "Requests to private, loopback, link-local, or reserved addresses are not allowed"},
        {"http://127.1/", false, "Requests to private, loopback, link-local, or reserved addresses are not allowed"},
        {"http://no-such-host.invalid/", true, "Hostname could not be resolved"},
        {"http://localhost:8080/", true, ""},
        {"HTTP://127.0.0.1/", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.url, c.allow_private), c.message) << c.url;
}

// The port defaults to 443 for https, and IPv6 brackets are stripped from the returned addresses.
TEST(TargetCheck, ReturnsTheCheckedAddressesAndPort) {
    const CheckedTarget t = validate_public_url("https://127.0.0.1/", true);
    EXPECT_EQ(t.port, 443);
    EXPECT_EQ(t.addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(validate_public_url("http://[::1]:8080/x", true).addresses, std::vector<std::string>{"::1"});
}

TEST(LocalDevelopment, NeedsALocalNameAndALoopbackPeer) {
    EXPECT_TRUE(is_local_development_request(" LOCALHOST ", "127.0.0.1"));
    EXPECT_TRUE(is_local_development_request("testserver", "::1"));
    EXPECT_TRUE(is_local_development_request("127.0.0.1", "::ffff:127.0.0.1"));
    EXPECT_FALSE(is_local_development_request("localhost", "192.168.1.4"));
    EXPECT_FALSE(is_local_development_request("", "127.0.0.1"));
    EXPECT_FALSE(is_local_development_request(std::nullopt, "127.0.0.1"));
    EXPECT_FALSE(is_local_development_request("0.0.0.0", "127.0.0.1"));
}

// A local request with no key gets the configured local-development key, and a supplied key takes
// precedence. A remote request with no server key configured fails with 503 rather than 401.
// Strings of different lengths compare unequal.
TEST(ApiKey, LocalRequestsPassWithoutAKey) {
    EXPECT_EQ(get_api_key_or_unauthorized("localhost", "127.0.0.1", std::nullopt), settings().ui.local_dev_api_key);
    EXPECT_EQ(get_api_key_or_unauthorized("localhost", "127.0.0.1", "mine"), "mine");
    // No key is configured in the unit-test environment.
    try {
        get_api_key_or_unauthorized("vantorix.example", "10.0.0.1", "x");
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status, 503);
    }
    EXPECT_TRUE(constant_time_equals("abc", "abc"));
    EXPECT_FALSE(constant_time_equals("abc", "abd"));
    EXPECT_FALSE(constant_time_equals("abc", "abcd"));
}

// Each client key gets 30 requests per 60 s, and "b" is counted separately from "a". Refused calls
// are not recorded. At 1060.0 the request from 1000.0 still counts because the window edge is
// inclusive, and at 1060.05 it expires, freeing one slot.
TEST(RateLimiter, ThirtyPerSlidingWindowRefusalsDoNotExtendTheWait) {
    RateLimiter limiter(30, 60);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(limiter.is_rate_limited("a", 1000.0 + i * 0.1));
    EXPECT_TRUE(limiter.is_rate_limited("a", 1010.0));
    EXPECT_TRUE(limiter.is_rate_limited("a", 1059.9));
    EXPECT_FALSE(limiter.is_rate_limited("b", 1010.0));
    // The first request was at 1000.0: at exactly 1060.0 it is still inside the window.
    EXPECT_TRUE(limiter.is_rate_limited("a", 1060.0));
    EXPECT_FALSE(limiter.is_rate_limited("a", 1060.05));
}

// Items are trimmed, and empty items from doubled or trailing commas are dropped. Only "true", in
// any case, reads as true: any other set value, including "1", "yes" and "", is false, and an
// unset variable returns the default.
TEST(SettingsHelpers, SplitCsvAndEnvBool) {
    EXPECT_EQ(_split_csv(" http://a:1 , ,http://b:2,"), (std::vector<std::string>{"http://a:1", "http://b:2"}));
    EXPECT_TRUE(_split_csv("").empty());
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"TRUE", true}, {"true", true}, {"1", false}, {"yes", false}, {"", false}, {"on", false}};
    for (const auto& c : cases) {
        setenv("VANTORIX_TEST_BOOL", c.value, 1);
        EXPECT_EQ(_env_bool("VANTORIX_TEST_BOOL", true), c.expected) << c.value;
    }
    unsetenv("VANTORIX_TEST_BOOL");
    EXPECT_TRUE(_env_bool("VANTORIX_TEST_BOOL", true));
    EXPECT_FALSE(_env_bool("VANTORIX_TEST_BOOL", false));
}

// The prefix "window.VANTORIX_UI_CONFIG = " is 28 characters, so substr(28, size - 29) strips it
// and the trailing ";", leaving the JSON object. Its top-level keys must keep this order, and the
// run option defaults match RunRequest's defaults.
TEST(UiConfigScript, OneLineWithTopLevelKeysInOrder) {
    const std::string script = ui_config_script(load_settings_from_environment().ui);
    EXPECT_EQ(script.find('\n'), std::string::npos);
    ASSERT_EQ(script.rfind("window.VANTORIX_UI_CONFIG = {\"defaultScenario\": ", 0), 0u);
    EXPECT_EQ(script.substr(script.size() - 1), ";");
    const Json doc = parse_json(script.substr(28, script.size() - 29));
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"defaultScenario", "localDevApiKey", "storageKeys", "assertionOperators",
                                              "kubernetesDefaults", "runOptionsDefaults"}));
    EXPECT_EQ(doc["storageKeys"].size(), 16u);
    EXPECT_EQ(compact_json(doc["runOptionsDefaults"]), R"({"generate_pytest": true, "mask_sensitive_data": false})");
}
