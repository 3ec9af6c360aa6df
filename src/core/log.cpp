/*
 * Writes log lines to standard error, either as one-line JSON objects or as pipe-separated text,
 * chosen by a process-wide switch that configure sets. The three level functions all go through
 * write. write formats the line outside the lock, then writes and flushes it under a mutex so that
 * lines from different threads do not interleave.
 */
#include "core/log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/json.hpp"
#include "core/time.hpp"
#include "core/unicode.hpp"

namespace vantorix::log {

namespace {
// Atomic so that configure can change the format while other threads are logging.
std::atomic<bool> g_json_lines{true};
std::mutex g_write_mutex;

std::string text_timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t tt = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    char out[80];
    // Appends the milliseconds after a comma, giving the form YYYY-MM-DD HH:MM:SS,mmm in local
    // time.
    std::snprintf(out, sizeof out, "%s,%03lld", buf, static_cast<long long>(ms));
    return out;
}

void write(std::string_view level, std::string_view logger, std::string_view message) {
    const std::string line = format_line(g_json_lines.load(), level, logger, message) + "\n";
    const std::lock_guard<std::mutex> lock(g_write_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

void configure(bool json_lines) { g_json_lines.store(json_lines); }

std::string format_line(bool json_lines, std::string_view level, std::string_view logger, std::string_view message) {
    // Messages may quote outside input; keep every line valid UTF-8.
    const std::string text = unicode::decode_lenient(message);
    if (!json_lines) return text_timestamp() + " | " + std::string(level) + " | " + std::string(logger) + " | " + text;
    Json line = Json::object();
    line["timestamp"] = now_iso_utc();
    line["level"] = std::string(level);
    line["logger"] = std::string(logger);
    line["message"] = text;
    // The default style has no indent, so each record stays on a single line.
    JsonStyle style;
    return dump_json(line, style);
}

void info(std::string_view logger, std::string_view message) { write("INFO", logger, message); }
void warning(std::string_view logger, std::string_view message) { write("WARNING", logger, message); }
void error(std::string_view logger, std::string_view message) { write("ERROR", logger, message); }

}  // namespace vantorix::log
