#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "assertions/assertion_records.hpp"
#include "core/json.hpp"

// The human assertion language: one sentence per line, Russian or English, compiled to checks by a
// fixed, ordered table of patterns. Parse failures are ValueError with the message shown to the user.
namespace vantorix {

ParsedHumanQuery parse_human_query(std::string_view text);
std::string build_human_query_compiled_preview(const ParsedHumanQuery& parsed);
// At most six sentences that fit the last line typed.
std::vector<std::string> suggest_human_assertions(std::string_view text);

// Steps exposed for tests and for the evaluation.
std::vector<std::string> _human_lines(std::string_view text);  // trimmed, blank lines dropped
std::string _detect_language(std::string_view line);
Json _parse_value(std::string_view raw);
Json _parse_duration_to_ms(std::string_view raw);  // an integer; a real only beyond 64-bit range

}  // namespace vantorix
