#pragma once
#include <string>
#include <string_view>

// One root handler on standard error: a JSON object per line, or "time | LEVEL | logger | message".
namespace vantorix::log {

void configure(bool json_lines);

void info(std::string_view logger, std::string_view message);
void warning(std::string_view logger, std::string_view message);
void error(std::string_view logger, std::string_view message);

// The line as written, without the trailing newline (exposed for tests).
std::string format_line(bool json_lines, std::string_view level, std::string_view logger, std::string_view message);

inline constexpr std::string_view API = "vantorix.api";
inline constexpr std::string_view CURL_PARSER = "vantorix.curl_parser";
inline constexpr std::string_view RUNNER = "vantorix.runner";
inline constexpr std::string_view KUBERNETES = "vantorix.kubernetes";
inline constexpr std::string_view ACCESS = "vantorix.access";

}  // namespace vantorix::log
