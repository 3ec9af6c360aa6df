/*
 * Checks the request-id helpers. Generated ids must have the prefixed version-four shape and
 * differ on each call. Injection writes X-Request-ID and X-Correlation-ID into a parsed request's
 * headers. An empty supplied id counts as absent, so a fresh id is generated in its place.
 */
#include <gtest/gtest.h>

#include "core/regex.hpp"
#include "request/correlation.hpp"

namespace vantorix {
namespace {

// Accepts only the prefix followed by 32 lowercase hex digits: 12, then the version digit 4, then
// 3, then one of 8, 9, a or b, then 15. The size check pins the total at 9 prefix characters plus
// 32, which is 41.
bool is_request_id(const std::string& id) {
    static const Regex pattern("^vantorix-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
    return id.size() == 41 && pattern.search(id).has_value();
}

TEST(RequestIds, AreFreshVersionFourIdsWithThePrefix) {
    const CorrelationService service;
    const RequestIds first = service.create_request_ids();
    const RequestIds second = service.create_request_ids();
    EXPECT_TRUE(is_request_id(first.request_id)) << first.request_id;
    // With no correlation id supplied, the correlation id falls back to the request id.
    EXPECT_EQ(first.correlation_id, first.request_id);
    EXPECT_NE(first.request_id, second.request_id);
    EXPECT_TRUE(is_request_id(generate_vantorix_request_id()));
}

TEST(InjectCorrelationHeaders, OverwritesInPlaceAndAppendsOtherwise) {
    ParsedRequest request{"GET", "https://h.example", {{"A", "1"}, {"X-Request-ID", "old"}, {"x-correlation-id", "lower"}}, nullptr};
    // Only a request id is passed, and both returned ids take that value.
    const RequestIds ids = inject_correlation_headers(request, std::string("given"));
    EXPECT_EQ(ids.request_id, "given");
    EXPECT_EQ(ids.correlation_id, "given");
    // The exact name keeps its position; a name differing in letter case stays beside the new one.
    const Headers expected{{"A", "1"}, {"X-Request-ID", "given"}, {"x-correlation-id", "lower"}, {"X-Correlation-ID", "given"}};
    EXPECT_EQ(request.headers, expected);
}

TEST(InjectCorrelationHeaders, EmptyIdsCountAsAbsent) {
    struct Case {
        std::optional<std::string> request_id;
        std::optional<std::string> correlation_id;
        bool generated;
        std::string correlation;  // empty: equals the request id
    };
    // Each row gives the supplied ids, whether a fresh request id is expected, and the expected
    // correlation id. The third row shows that an empty request id is replaced by a generated one
    // while a non-empty correlation id is kept.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, true, ""},
        {std::string(), std::string(), true, ""},
        {std::string(), std::string("corr"), true, "corr"},
        {std::string("req"), std::string("corr"), false, "corr"},
    };
    for (const Case& c : cases) {
        ParsedRequest request{"GET", "https://h.example", {}, nullptr};
        const RequestIds ids = CorrelationService{}.inject_headers(request, c.request_id, c.correlation_id);
        if (c.generated) EXPECT_TRUE(is_request_id(ids.request_id));
        else EXPECT_EQ(ids.request_id, *c.request_id);
        EXPECT_EQ(ids.correlation_id, c.correlation.empty() ? ids.request_id : c.correlation);
        // Starting from no headers, injection appends exactly two headers, with the request id
        // first.
        EXPECT_EQ(request.headers, (Headers{{"X-Request-ID", ids.request_id}, {"X-Correlation-ID", ids.correlation_id}}));
    }
}

}  // namespace
}  // namespace vantorix
