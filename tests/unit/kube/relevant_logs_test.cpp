/*
 * Checks extract_relevant_logs, which turns a MultiPodLogsResult into a limited list of error and
 * warning entries. Relevant events of the unified timeline come first, and raw pod logs are
 * scanned line by line, each hit bringing neighbouring lines as context. The helpers build pod
 * results and collections, and flatten entries to "LEVEL raw_line" strings for comparison.
 */
#include <gtest/gtest.h>

#include "kube/log_timeline.hpp"
#include "kube/relevant_logs.hpp"

namespace vantorix::kube {
namespace {

PodLogsResult pod_result(const std::string& pod, const std::string& logs, const std::string& status = "passed",
                         std::optional<std::string> service = std::nullopt) {
    PodLogsResult r;
    r.status = status;
    r.pod = pod;
    r.service_name = std::move(service);
    r.logs = logs;
    return r;
}

MultiPodLogsResult collection(std::vector<PodLogsResult> logs, std::vector<TimelineLogEvent> unified = {}) {
    MultiPodLogsResult c;
    c.status = "passed";
    c.logs = std::move(logs);
    c.unified_timeline = std::move(unified);
    return c;
}

std::vector<std::string> lines_of(const std::vector<RelevantLogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.level + " " + e.raw_line);
    return out;
}

// A null pointer, an empty optional, and timeline events without pod results all give nothing.
TEST(RelevantLogs, NothingWithoutPodResults) {
    EXPECT_TRUE(extract_relevant_logs(nullptr).empty());
    EXPECT_TRUE(extract_relevant_logs(std::optional<MultiPodLogsResult>{}).empty());
    // events alone do not count when there are no pod results
    const auto events = parse_logs_to_events("x failed", "s", "p");
    const MultiPodLogsResult c = collection({}, events);
    EXPECT_TRUE(extract_relevant_logs(&c).empty());
}

TEST(RelevantLogs, TimelineFirstUpToTheLimit) {
    std::string logs;
    // Zero-pads the seconds so all fifteen lines carry valid timestamps, 00 to 14.
    for (int i = 0; i < 15; ++i) logs += "2024-05-01T10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "Z error " + std::to_string(i) + "\n";
    const MultiPodLogsResult c =
        collection({pod_result("p", "raw failed line\n")}, parse_logs_to_events(logs, "svc", "p"));
    const auto entries = extract_relevant_logs(&c);
    // Fifteen timeline errors, but the default limit stops at 12, before the raw pod line is
    // reached.
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0].raw_line, "2024-05-01T10:00:00Z error 0");
    EXPECT_EQ(entries[0].message, "error 0");
    EXPECT_EQ(entries[0].timestamp, "2024-05-01T10:00:00Z");
    EXPECT_EQ(entries[11].raw_line, "2024-05-01T10:00:11Z error 11");  // pod logs never read
}

TEST(RelevantLogs, TimelineLevelsAndOverwrites) {
    auto events = parse_logs_to_events("[info] deprecated option, warning\nall good\n[info] plain\n", "s", "p");
    events.push_back(events[0]);  // the same key again: stored once, in place
    events.back().message = "second copy";
    const MultiPodLogsResult c = collection({pod_result("p", "")}, events);
    const auto entries = extract_relevant_logs(&c);
    // Only the line with a warning word is relevant; the plain INFO lines give nothing.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, "WARNING");  // an INFO event whose line carries a warning word
    EXPECT_EQ(entries[0].message, "second copy");
}

TEST(RelevantLogs, RawLogWindowsShareContextAndStopAtTheLimit) {
    struct Case {
        std::string logs;
        std::size_t limit;
        std::vector<std::string> expected;
    } cases[] = {
        {"a\nb failed\nc\n", 12, {"INFO a", "ERROR b failed", "INFO c"}},
        {"a\nb failed\nc warn\nd\ne\n", 12, {"INFO a", "ERROR b failed", "WARNING c warn", "INFO d"}},
        {"x error\ny\n", 12, {"ERROR x error", "INFO y"}},
        {"a\nb failed\nc\n", 2, {"INFO a", "ERROR b failed"}},  // stops in the middle of a window
        {"nothing here\n", 12, {}},
        {"[warning] total logs size limit reached; remaining logs were skipped\n", 12,
         {"WARNING [warning] total logs size limit reached; remaining logs were skipped"}},
    };
    // With a context of one line, each error or warning line brings its neighbours; windows that
    // touch share lines, so "c warn" adds only d and e stays out. Neighbour lines are INFO.
    for (const Case& c : cases) {
        const MultiPodLogsResult col = collection({pod_result("p", c.logs)});
        EXPECT_EQ(lines_of(extract_relevant_logs(&col, 1, c.limit)), c.expected) << c.logs;
    }
}

TEST(RelevantLogs, RawEntriesAndSkippedPods) {
    // the unified timeline holds only a correlated INFO line: nothing relevant there
    const auto events = parse_logs_to_events("request vantorix-1 ok", "orders", "orders-1", {"vantorix-1"});
    const MultiPodLogsResult c = collection(
        {pod_result("dead", "boom failed\n", "error"),
         pod_result("orders-1", "  2024-05-01 10:00:00,123 WARN disk low  \nrequest vantorix-1 ok\n", "passed",
                    "orders"),
         pod_result("solo", "[error] x\n", "passed", "")},
        events);
    // The pod with status "error" is skipped; orders-1 gives its WARN line plus the next line as
    // context. The message is trimmed while raw_line keeps the spaces, and the leading timestamp
    // is picked out.
    const auto entries = extract_relevant_logs(&c);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].timestamp, "2024-05-01 10:00:00,123");
    EXPECT_EQ(entries[0].message, "2024-05-01 10:00:00,123 WARN disk low");
    EXPECT_EQ(entries[0].raw_line, "  2024-05-01 10:00:00,123 WARN disk low  ");
    EXPECT_EQ(entries[0].service, "orders");
    EXPECT_EQ(entries[0].level, "WARNING");
    EXPECT_EQ(entries[1].raw_line, "request vantorix-1 ok");
    // A context line without a timestamp gets none.
    EXPECT_EQ(entries[1].timestamp, std::nullopt);
    EXPECT_EQ(entries[2].service, "solo");  // no service name: the pod stands in
    EXPECT_EQ(entries[2].level, "ERROR");
}

}  // namespace
}  // namespace vantorix::kube
