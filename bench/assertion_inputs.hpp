/*
 * Builds AssertionInput records for benchmarks in one call each; each builder sets the type and
 * only the fields that kind of assertion uses.
 */
#pragma once
// Short builders of assertion inputs for benchmarks.
#include "assertions/assertion_records.hpp"

namespace vantorix::bench {

inline AssertionInput status_equals(std::int64_t code) {
    AssertionInput a;
    a.type = "status_code";
    a.operator_ = "equals";
    a.expected = code;
    return a;
}

// expected defaults to null for operators such as exists or not_empty, which are called without a
// value.
inline AssertionInput json_path(const char* path, const char* op, Json expected = nullptr) {
    AssertionInput a;
    a.type = "json_path";
    a.path = path;
    a.operator_ = op;
    a.expected = std::move(expected);
    return a;
}

inline AssertionInput human(const char* query) {
    AssertionInput a;
    a.type = "human_query";
    a.query = query;
    return a;
}

}  // namespace vantorix::bench
