/*
 * Checks the record layer: a type lists its members in a templated fields(v), calling v with a
 * JSON name, the member and optional rules, and may add a whole-record validate(). read_record
 * converts a JSON body field by field and gathers every error into one ValidationError, whose
 * detail() is an array of loc, msg, type and input. write_record emits the fields in fields()
 * order.
 */
#include <gtest/gtest.h>

#include "records/record.hpp"
#include "request/request_records.hpp"

using namespace vantorix;
using records::read_record;
using records::ValidationError;
using records::write_record;

namespace {

struct Inner {
    std::int64_t count = 0;
    template <class V>
    void fields(V& v) {
        // A rule returns nullopt to accept, or fail(text), whose text becomes the error's msg.
        v("count", count, records::required, [](std::int64_t& c) -> records::RuleResult {
            if (c < 0) return records::fail("count must not be negative");
            return std::nullopt;
        });
    }
};

struct Outer {
    std::optional<std::string> name;
    std::string mode = "fast";
    std::vector<Inner> items;
    bool enabled = true;
    template <class V>
    void fields(V& v) {
        v("name", name, records::trim_to_null);
        v("mode", mode, records::one_of("fast", "slow"));
        v("items", items, records::required);
        v("enabled", enabled);
    }
    // Runs only when every field converted; its error is located at ["body"] alone.
    std::optional<std::string> validate() const {
        if (items.empty()) return "items must not be empty";
        return std::nullopt;
    }
};

// Returns the error array, or an empty array when the body is accepted.
Json errors_of(const Json& body) {
    try {
        read_record<Outer>(body);
    } catch (const ValidationError& e) {
        return e.detail();
    }
    return Json::array();
}

}  // namespace

TEST(RecordLayer, ReadsConvertsAndWritesEveryFieldInOrder) {
    // "3" and 4.0 become 3 and 4, "yes" becomes true, the unknown "extra" key is ignored, and the
    // absent mode keeps "fast".
    const Outer o = read_record<Outer>(parse_json(R"({"items": [{"count": "3"}, {"count": 4.0}], "name": "  x ",
                                                      "extra": 1, "enabled": "yes"})"));
    EXPECT_EQ(o.name, "x");
    EXPECT_EQ(o.items.at(0).count, 3);
    EXPECT_EQ(o.items.at(1).count, 4);
    EXPECT_TRUE(o.enabled);
    // Output follows fields() order, not the input's.
    EXPECT_EQ(compact_json(write_record(o)),
              R"({"name": "x", "mode": "fast", "items": [{"count": 3}, {"count": 4}], "enabled": true})");
}

TEST(RecordLayer, CollectsEveryFieldErrorWithLocationAndInput) {
    // Errors follow field order and nested locations carry the list index; the empty item yields a
    // missing error for count.
    const Json errs = errors_of(parse_json(R"({"mode": "medium", "items": [{"count": -1}, {}], "enabled": "maybe"})"));
    ASSERT_EQ(errs.size(), 4u) << compact_json(errs);
    EXPECT_EQ(compact_json(errs[0]["loc"]), R"(["body", "mode"])");
    EXPECT_EQ(errs[0]["msg"], "Input should be 'fast' or 'slow'");
    EXPECT_EQ(errs[0]["type"], "literal_error");
    EXPECT_EQ(errs[0]["input"], "medium");
    EXPECT_EQ(compact_json(errs[1]["loc"]), R"(["body", "items", 0, "count"])");
    EXPECT_EQ(errs[1]["msg"], "count must not be negative");
    EXPECT_EQ(compact_json(errs[2]["loc"]), R"(["body", "items", 1, "count"])");
    EXPECT_EQ(errs[2]["type"], "missing");
    EXPECT_EQ(compact_json(errs[3]["loc"]), R"(["body", "enabled"])");
}

TEST(RecordLayer, WholeRecordRuleRunsOnlyWhenFieldsAreValid) {
    Json errs = errors_of(parse_json(R"({"items": []})"));
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(compact_json(errs[0]["loc"]), R"(["body"])");
    EXPECT_EQ(errs[0]["msg"], "items must not be empty");

    // The wrong type of mode is the only error: items is still empty, but the record rule is not
    // run.
    errs = errors_of(parse_json(R"({"items": [], "mode": 5})"));
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0]["type"], "string_type");
}

TEST(RecordLayer, BodyThatIsNotAnObjectIsOneError) {
    const Json errs = errors_of(parse_json("[1, 2]"));
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(compact_json(errs[0]["loc"]), R"(["body"])");
}

TEST(RequestRecords, AbsentValuesAreWrittenAsNull) {
    // Optional members left unset are written as null rather than left out.
    CurlValidationResponse r;
    r.error = "boom";
    EXPECT_EQ(compact_json(write_record(r)),
              R"({"syntax_valid": false, "executable": false, "parsed_request": null, "response_preview": null, "error": "boom"})");
    ResponseResult resp;
    resp.duration_ms = 12;
    EXPECT_EQ(compact_json(write_record(resp)), R"({"status_code": null, "body": null, "body_masked": null, "duration_ms": 12})");
}

TEST(RequestRecords, HeadersKeepInsertionOrderThroughARoundTrip) {
    const auto p = read_record<ParsedRequest>(parse_json(R"({"method": "GET", "url": "http://x", "headers": {"b": "1", "a": "2"}})"));
    // Headers keep the input order b then a, which a sorted map would not.
    EXPECT_EQ(p.headers.at(0).first, "b");
    EXPECT_EQ(compact_json(write_record(p)), R"({"method": "GET", "url": "http://x", "headers": {"b": "1", "a": "2"}, "body": null})");
}
