/*
 * Declares the records exchanged by the assertion interface, the evaluator, the human-query parser
 * and the test generator. Each record exposes a templated fields() that passes every member to a
 * visitor V, together with its wire name and its rules. A rule function such as allowed_operator,
 * at_least_one_check or trimmed_query accepts by returning nullopt and rejects by returning
 * records::fail. AssertionInput also has validate(), which covers rules that depend on several
 * fields at once.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/unicode.hpp"
#include "records/constants.hpp"
#include "records/record.hpp"
#include "request/request_records.hpp"

// What the user asks to be checked, what a run reports per check, and the records of the human
// assertion language and the test generator.
namespace vantorix {

// An operator given on an assertion must be one the interface can produce.
inline records::RuleResult allowed_operator(std::optional<std::string>& op) {
    // A missing operator passes this rule; whether a type needs one is decided by validate().
    if (!op) return std::nullopt;
    if (std::find(ALLOWED_OPERATORS.begin(), ALLOWED_OPERATORS.end(), *op) != ALLOWED_OPERATORS.end())
        return std::nullopt;
    return records::fail("Unsupported operator: " + *op);
}

struct AssertionInput {
    std::string type;
    std::optional<std::string> operator_;
    Json expected;
    std::optional<std::string> path;
    std::optional<std::string> query;

    template <class V>
    void fields(V& v) {
        // These three values are the only branches validate() distinguishes.
        v("type", type, records::required, records::one_of("status_code", "json_path", "human_query"));
        v("operator", operator_, allowed_operator);
        v("expected", expected);
        v("path", path);
        v("query", query);
    }

    // Rules by type, first failure reported.
    std::optional<std::string> validate() const {
        // An empty operator string counts as missing, the same as an absent one.
        const bool no_operator = !operator_ || operator_->empty();
        if (type == "status_code") {
            if (no_operator) return "status_code assertions require operator";
            if (*operator_ != "equals" && *operator_ != "not_equals")
                return "status_code assertions support only equals and not_equals operators";
            // Only a JSON integer passes, and it is read as a double for the range test: 200
            // passes, while 99 and 600 fail.
            if (!expected.is_number_integer() || expected.get<double>() < 100 || expected.get<double>() > 599)
                return "status_code expected must be an integer between 100 and 599";
        } else if (type == "json_path") {
            if (no_operator) return "json_path assertions require operator";
            if (!path || path->empty()) return "json_path assertions require path";
        } else if (type == "human_query") {
            // A query made only of whitespace counts as missing.
            if (!query || unicode::is_blank(*query)) return "human_query assertions require query";
        }
        // A type outside the three branches passes here; rejecting it is left to the one_of rule
        // in fields().
        return std::nullopt;
    }
};

// One outcome per evaluated check; unlike the input, the operator is a required plain string here.
struct AssertionResult {
    std::string status;  // "passed", "failed" or "error"
    std::string type;
    std::optional<std::string> path;
    std::string operator_;
    Json expected;
    Json actual;
    std::string message;
    std::optional<std::string> warning_text;
    std::optional<std::string> query;
    std::optional<std::string> original_line;
    std::optional<std::string> resolved_path;
    Json matched_object_preview;
    std::optional<std::int64_t> matches_count;
    std::optional<std::string> domain;
    std::optional<std::string> check;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("passed", "failed", "error"));
        v("type", type, records::required);
        v("path", path);
        v("operator", operator_, records::required);
        v("expected", expected);
        v("actual", actual);
        v("message", message, records::required);
        v("warning_text", warning_text);
        v("query", query);
        v("original_line", original_line);
        v("resolved_path", resolved_path);
        v("matched_object_preview", matched_object_preview);
        v("matches_count", matches_count);
        v("domain", domain);
        v("check", check);
    }
};

// One compiled line of a human assertion text.
struct HumanQueryCheck {
    // These defaults mean a check whose builder leaves domain and check unset is a JSON field
    // check.
    std::string domain = "json";
    std::string check = "field_check";
    std::optional<std::string> assertion_field;
    std::string operator_;
    Json expected_value;
    std::string original_line;
    std::optional<std::string> entity_name;
    std::optional<std::string> filter_field;
    Json filter_value;

    template <class V>
    void fields(V& v) {
        v("domain", domain, records::one_of("json", "http", "logs", "performance", "kubernetes"));
        v("check", check);
        v("assertion_field", assertion_field);
        v("operator", operator_, records::required);
        v("expected_value", expected_value);
        v("original_line", original_line, records::required);
        v("entity_name", entity_name);
        v("filter_field", filter_field);
        v("filter_value", filter_value);
    }
};

// Rejects an empty checks list, so a ParsedHumanQuery always carries at least one check once
// validated.
inline records::RuleResult at_least_one_check(std::vector<HumanQueryCheck>& checks) {
    if (checks.empty()) return records::fail("List should have at least 1 item after validation, not 0");
    return std::nullopt;
}

// The entity and filter members are filled only in "query" mode; in "intents" mode they stay
// empty.
struct ParsedHumanQuery {
    std::string language;     // "ru" or "en"
    std::string mode = "query";  // "query" or "intents"
    std::optional<std::string> entity_name;
    std::optional<std::string> filter_field;
    Json filter_value;
    std::vector<HumanQueryCheck> checks;

    template <class V>
    void fields(V& v) {
        v("language", language, records::required, records::one_of("ru", "en"));
        v("mode", mode, records::one_of("query", "intents"));
        v("entity_name", entity_name);
        v("filter_field", filter_field);
        v("filter_value", filter_value);
        v("checks", checks, records::required, at_least_one_check);
    }
};

// The query is trimmed in place before the test, so the stored value is the trimmed text and a
// whitespace-only query fails.
inline records::RuleResult trimmed_query(std::string& query) {
    query = unicode::trim(query);
    if (query.empty()) return records::fail("query must not be empty");
    return std::nullopt;
}

struct ParseHumanAssertionsRequest {
    std::string query;

    template <class V>
    void fields(V& v) {
        v("query", query, records::required, trimmed_query);
    }
};

struct ParseHumanAssertionsResponse {
    // A status of "error" goes with the errors and suggestions lists; parsed and compiled_preview
    // are optional.
    std::string status;  // "ok" or "error"
    std::optional<ParsedHumanQuery> parsed;
    std::optional<std::string> compiled_preview;
    std::vector<std::string> errors;
    std::vector<std::string> suggestions;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("ok", "error"));
        v("parsed", parsed);
        v("compiled_preview", compiled_preview);
        v("errors", errors);
        v("suggestions", suggestions);
    }
};

struct PytestGenerationInput {
    std::optional<std::string> scenario_name;
    RequestResult request;
    std::vector<AssertionInput> assertions;

    template <class V>
    void fields(V& v) {
        v("scenario_name", scenario_name);
        v("request", request, records::required);
        v("assertions", assertions, records::required);
    }
};

}  // namespace vantorix
