/*
 * Checks the validation and serialization rules of the assertion records. read_record on an
 * AssertionInput body either returns the record or throws a ValidationError whose first error
 * carries a message. AssertionResult writes a fixed key order with nulls for unset fields, and
 * ParseHumanAssertionsRequest trims its query. The rule tables pin which failure is reported first
 * when several rules apply to one body.
 */
#include <gtest/gtest.h>

#include "assertions/assertion_records.hpp"

namespace vantorix {
namespace {

// Returns the first validation message, or an empty string when the body is accepted, so an
// unexpected acceptance shows up as a mismatch against the expected message rather than an escaped
// exception.
std::string first_message(const Json& body) {
    try {
        records::read_record<AssertionInput>(body);
    } catch (const records::ValidationError& e) {
        return e.errors().front().msg;
    }
    return "";
}

TEST(AssertionInputTest, WholeRecordRulesReportTheFirstFailureByType) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Order matters per type: a status_code body without operator reports the missing operator,
    // not the missing expected. Floats like 200.0, strings, booleans, absent values and
    // out-of-range codes such as 99 or 600 all share one message. A query made only of spaces, a
    // newline and a non-breaking space counts as blank, and the operator whitelist applies even to
    // human_query.
    const Case cases[] = {
        {R"({"type": "status_code"})", "status_code assertions require operator"},
        {R"({"type": "status_code", "operator": "contains", "expected": 200})",
         "status_code assertions support only equals and not_equals operators"},
        {R"({"type": "status_code", "operator": "equals", "expected": 200.0})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "status_code", "operator": "equals", "expected": "200"})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "status_code", "operator": "equals", "expected": true})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "status_code", "operator": "equals", "expected": 600})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "status_code", "operator": "equals", "expected": 99})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "status_code", "operator": "equals"})",
         "status_code expected must be an integer between 100 and 599"},
        {R"({"type": "json_path", "path": "a"})", "json_path assertions require operator"},
        {R"({"type": "json_path", "operator": "equals", "path": ""})", "json_path assertions require path"},
        {R"({"type": "human_query", "query": " \n\u00a0"})", "human_query assertions require query"},
        {R"({"type": "json_path", "operator": "between", "path": "a"})", "Unsupported operator: between"},
        {R"({"type": "human_query", "operator": "less_than", "query": "x"})", "Unsupported operator: less_than"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_message(parse_json(c.body)), c.message) << c.body;
}

// The boundaries 100 and 599 pass, and a stray path on a status_code record is not an error. A
// human_query may carry an operator as long as it is a supported one.
TEST(AssertionInputTest, AcceptsValidAssertionsAndIgnoresUnusedFields) {
    for (const char* body : {R"({"type": "status_code", "operator": "not_equals", "expected": 599, "path": "x"})",
                             R"({"type": "status_code", "operator": "equals", "expected": 100})",
                             R"({"type": "json_path", "operator": "exists", "path": "a.b"})",
                             R"({"type": "human_query", "query": "assert response 200", "operator": "equals"})"})
        EXPECT_NO_THROW(records::read_record<AssertionInput>(parse_json(body))) << body;
}

// Only four fields are set, yet every other key must still appear in this fixed order, written as
// null rather than omitted.
TEST(AssertionResultTest, WritesEveryKeyInOrderWithAbsentValuesAsNull) {
    AssertionResult r;
    r.status = "passed";
    r.type = "status_code";
    r.operator_ = "equals";
    r.message = "Status code assertion passed";
    const Json out = records::write_record(r);
    std::vector<std::string> keys;
    for (const auto& [k, v] : out.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "type", "path", "operator", "expected", "actual", "message",
                                              "warning_text", "query", "original_line", "resolved_path",
                                              "matched_object_preview", "matches_count", "domain", "check"}));
    EXPECT_TRUE(out["path"].is_null());
    EXPECT_TRUE(out["matches_count"].is_null());
}

TEST(ParseHumanAssertionsRequestTest, TrimsTheQueryAndRejectsABlankOne) {
    // Surrounding whitespace, including the trailing newline, is stripped before the record is
    // built; below, a query of only spaces and a tab is rejected.
    EXPECT_EQ(records::read_record<ParseHumanAssertionsRequest>(parse_json(R"({"query": "  a\n"})")).query, "a");
    try {
        records::read_record<ParseHumanAssertionsRequest>(parse_json(R"({"query": " \t "})"));
        FAIL() << "a blank query was accepted";
    } catch (const records::ValidationError& e) {
        EXPECT_EQ(e.errors().front().msg, "query must not be empty");
    }
}

}  // namespace
}  // namespace vantorix
