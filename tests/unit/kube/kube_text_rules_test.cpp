// The pure text rules of the log subsystem: error messages, service names, pod items, timestamps,
// levels, correlation and timeline order.
#include <gtest/gtest.h>

#include "core/unicode.hpp"
#include "kube/kubectl.hpp"
#include "kube/log_timeline.hpp"
#include "kube/pod_discovery.hpp"

namespace vantorix::kube {
namespace {

// Each case pairs standard error and standard output with the expected message. Matching ignores
// case, as FORBIDDEN shows, and a connection failure is found in either stream. The two endpoints
// messages differ only in name, yet only the one naming podinfo maps to pod not found; the other
// is trimmed and passed on.
TEST(NormalizeKubectlError, FirstMatchingConditionWins) {
    struct Case {
        std::string err, out, message;
    } cases[] = {
        {"Error from server (NotFound): pods x not found", "", "pod not found"},
        {"Error from server (NotFound): endpoints podinfo not found", "", "pod not found"},
        {"  Error from server (NotFound): endpoints orders not found\n", "",
         "Error from server (NotFound): endpoints orders not found"},
        {"Error from server (Forbidden): pods is FORBIDDEN", "", "forbidden"},
        {"exec: \"gke-gcloud-auth-plugin\": executable file not found in $PATH", "", "kubectl not found"},
        {"dial tcp: connection refused", "", "kubeconfig missing or cluster unavailable"},
        {"", "error: no configuration has been provided", "kubeconfig missing or cluster unavailable"},
        {"", "", "kubectl command failed"},
        {"", "  \n", "kubectl command failed"},
        // standard error that is only white space still wins over standard output
        {" \n", "pods forbidden", "kubectl command failed"},
    };
    for (const Case& c : cases) EXPECT_EQ(_normalize_kubectl_error(c.err, c.out), c.message) << c.err << c.out;
}

// The value of app, k8s-app or service is used, with spaces around key and value trimmed and an
// empty value skipped; a selector with none of them, or only an empty one, is kept as it is. A pod
// name loses its last two dash parts, or just one when it has two.
TEST(ServiceNames, FromSelectorsPodsAndEntries) {
    const std::pair<std::string, std::string> from_selector[] = {
        {"app=orders,tier=web", "orders"}, {"tier=web", "tier=web"},     {"tier=web, k8s-app = dns ", "dns"},
        {"service=,app=x", "x"},           {"orders", "orders"},         {"app=", "app="},
        {"name=a,service=b", "b"},
    };
    for (const auto& [selector, service] : from_selector) EXPECT_EQ(_service_name_from_selector(selector), service);
    const std::pair<std::string, std::string> from_pod[] = {
        {"orders-api-7c9d8-abcde", "orders-api"}, {"redis-0", "redis"}, {"standalone", "standalone"},
        {"--x", "--x"},  // all parts but the last two join to nothing: the pod name itself
        {"a-b-c", "a"},
    };
    for (const auto& [pod, service] : from_pod) EXPECT_EQ(_service_name_from_pod(pod), service);
    // Only a bare single name is looked up as a service; anything with '=' or ',' or only blanks
    // is not. For the label lookup a bare name becomes an app selector.
    EXPECT_EQ(_service_name_for_endpoint_lookup("orders"), "orders");
    EXPECT_EQ(_service_name_for_endpoint_lookup("app=orders"), std::nullopt);
    EXPECT_EQ(_service_name_for_endpoint_lookup("a,b"), std::nullopt);
    EXPECT_EQ(_service_name_for_endpoint_lookup("  "), std::nullopt);
    EXPECT_EQ(_selector_for_label_lookup("orders"), "app=orders");
    EXPECT_EQ(_selector_for_label_lookup("tier=web"), "tier=web");
}

// Of these items only the Running ones whose Ready condition is True are kept. Each gets the two
// _vantorix_ fields, and restart counts are summed with missing and null entries as 0, so a gives
// 2. The unnamed running pod is kept with 0 restarts.
TEST(PodItems, ReadinessAndRestartCounts) {
    const Json list = parse_json(R"({"items": [
        {"metadata": {"name": "a"}, "status": {"phase": "Running",
            "conditions": [{"type": "PodScheduled", "status": "True"}, {"type": "Ready", "status": "True"}],
            "containerStatuses": [{"restartCount": 2}, {}, {"restartCount": null}]}},
        {"metadata": {"name": "not-ready"}, "status": {"phase": "Running", "conditions": [{"type": "Ready", "status": "False"}]}},
        {"metadata": {"name": "pending"}, "status": {"phase": "Pending", "conditions": [{"type": "Ready", "status": "True"}]}},
        {"metadata": {"name": "bare"}},
        {"status": {"phase": "Running", "conditions": [{"type": "Ready", "status": "True"}]}}
    ]})");
    const std::vector<Json> ready = _parse_kubectl_pods(compact_json(list));
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0]["metadata"]["name"], "a");
    EXPECT_EQ(ready[0]["_vantorix_ready"], true);
    EXPECT_EQ(ready[0]["_vantorix_restart_count"], 2);
    EXPECT_EQ(ready[1]["_vantorix_restart_count"], 0);
    // Empty output means no pods, and so does a list without items; text that is not JSON is an
    // error.
    EXPECT_TRUE(_parse_kubectl_pods("").empty());
    EXPECT_TRUE(_parse_kubectl_pods(R"({"kind": "List"})").empty());
    EXPECT_THROW(_parse_kubectl_pods("not json"), PodLookupError);

    // a single pod's detail reads conditions without looking at the phase
    EXPECT_EQ(_pod_detail_from_item(list["items"][2]), (PodDetail{"pending", true, std::nullopt}));
    EXPECT_EQ(_pod_detail_from_item(list["items"][1]), (PodDetail{"not-ready", false, std::nullopt}));
    EXPECT_EQ(_pod_detail_from_item(list["items"][0]), (PodDetail{"a", true, 2}));
    EXPECT_EQ(_pod_detail_from_item(list["items"][3]), (PodDetail{"bare", std::nullopt, std::nullopt}));
    EXPECT_EQ(_pod_detail_from_item(list["items"][4]), std::nullopt);
    EXPECT_EQ(_pod_detail_from_item(list["items"][4], "given"), (PodDetail{"given", true, std::nullopt}));
}

// Fractions must have exactly 3 or 6 digits and are written with 6, or dropped when zero. Offsets
// are written with a colon, and a zero offset as Z; a space-separated time stays zone-less.
// Impossible dates, hour 24, second 60 and an offset of +2400 are rejected, as are a bare date and
// an empty string.
TEST(Timestamps, ParsedAndNormalised) {
    struct Case {
        const char* value;
        std::optional<std::string> text;
    } cases[] = {
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00.123Z", "2024-05-01T10:00:00.123000Z"},
        {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00.123456+0300", "2024-05-01T10:00:00.123456+03:00"},
        {"2024-05-01T10:00:00-0000", "2024-05-01T10:00:00Z"},
        {"2024-05-01 10:00:00", "2024-05-01T10:00:00"},
        {"2024-05-01T10:00:00.5+0300", std::nullopt},
        {"2024-05-01T10:00:00.1234Z", std::nullopt},
        {"2024-05-01T10:00:00.123456789Z", std::nullopt},
        {"2024-02-30T10:00:00Z", std::nullopt},
        {"2023-02-29 10:00:00", std::nullopt},
        {"2024-02-29 23:59:59", "2024-02-29T23:59:59"},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:00:60Z", std::nullopt},
        {"2024-05-01T10:00:00+2400", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(_parse_timestamp(c.value).text, c.text) << c.value;
    // offsets count: 13:00+03:00 is the same instant as 10:00Z; a zone-less time is placed as UTC
    EXPECT_EQ(_parse_timestamp("2024-05-01T13:00:00+0300").instant, _parse_timestamp("2024-05-01T10:00:00Z").instant);
    EXPECT_EQ(_parse_timestamp("2024-05-01 10:00:00").instant, _parse_timestamp("2024-05-01T10:00:00Z").instant);
    // instant counts microseconds since the epoch, so 1.5 seconds gives 1500000; an offset already
    // written with a colon is read too.
    EXPECT_EQ(_parse_timestamp("1970-01-01T00:00:01.500+00:00").text, "1970-01-01T00:00:01.500000Z");
    EXPECT_EQ(_parse_timestamp("1970-01-01T00:00:01.500Z").instant, 1500000);
}

// A signal word can outrank an explicit tag: [info] with timeout becomes ERROR, while warning does
// not lift [info]. Status codes count only as separate tokens (404, 503, 500), not inside 4040ms;
// errors=0 and warnings: none stay INFO, and [debug] keeps warn from raising the level.
// highlighted is true exactly for ERROR.
TEST(Levels, ExplicitTagsAndSignals) {
    struct Case {
        const char* line;
        const char* level;
    } cases[] = {
        {"[info] retry after timeout", "ERROR"},
        {"[info] deprecated option, warning", "INFO"},
        {"[warn] request failed", "WARNING"},
        {"[WARNING] x", "WARNING"},
        {"[Error] nothing", "ERROR"},
        {"GET /x 404 | 12ms", "ERROR"},
        {"GET /x 200 | 12ms", "INFO"},
        {"upstream returned 503", "ERROR"},
        {"HTTP/1.1 500", "ERROR"},
        {"status_code=404", "ERROR"},
        {"took 4040ms", "INFO"},
        {"errors=0", "INFO"},
        {"an error happened", "ERROR"},
        {"NullPointerException", "ERROR"},
        {"disk warn level", "WARNING"},
        {"warnings: none", "INFO"},
        {"[debug] value", "INFO"},
        {"[debug] warn", "INFO"},
        {"plain line", "INFO"},
    };
    for (const Case& c : cases) {
        const auto [level, highlighted] = _detect_level(c.line);
        EXPECT_EQ(level, c.level) << c.line;
        EXPECT_EQ(highlighted, level == "ERROR") << c.line;
    }
}

TEST(Events, TimestampMessageAndCorrelation) {
    const std::string id = "vantorix-0123456789abcdef0123456789abcdef";
    // Seven lines, the sixth ended by a vertical tab; the white-space-only line yields no event,
    // leaving six.
    const std::string logs = "2024-05-01T10:00:00Z [INFO] started\r\n"
                             "[2024-05-01T10:00:00.123Z] request failed\n"
                             "   \n"
                             "2024-05-01 10:00:00 - GET /orders returned 503 " + id + "\n"
                             "2024-05-01T10:00:00.5+0300 ok\n"
                             "2024-05-01T10:00:00.123456789Z msg\x0b"
                             "2024-05-01T10:00:00Z ---\n";
    // The empty id is dropped and the duplicate kept, so a matching line lists id twice.
    const auto events = parse_logs_to_events(logs, "orders", "orders-1", {id, "", id});
    ASSERT_EQ(events.size(), 6u);
    // A leading timestamp is removed from the message along with its brackets or a following ' -
    // '. The invalid .5+0300 time gives no timestamp yet is still removed, while the nine-digit
    // fraction stays in the message.
    const std::tuple<std::optional<std::string>, std::string, std::string> expected[] = {
        {"2024-05-01T10:00:00Z", "INFO] started", "INFO"},
        {"2024-05-01T10:00:00.123000Z", "request failed", "ERROR"},
        {"2024-05-01T10:00:00", "GET /orders returned 503 " + id, "ERROR"},
        {std::nullopt, "ok", "INFO"},
        {std::nullopt, "2024-05-01T10:00:00.123456789Z msg", "INFO"},
        {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z ---", "INFO"},  // nothing left: the whole line
    };
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].timestamp, std::get<0>(expected[i])) << i;
        EXPECT_EQ(events[i].message, std::get<1>(expected[i])) << i;
        EXPECT_EQ(events[i].level, std::get<2>(expected[i])) << i;
        EXPECT_EQ(events[i].service, "orders");
    }
    EXPECT_EQ(events[0].raw_line, "2024-05-01T10:00:00Z [INFO] started");
    EXPECT_TRUE(events[1].highlighted);
    EXPECT_TRUE(events[2].correlated);
    EXPECT_EQ(events[2].correlation_ids, (std::vector<std::string>{id, id}));
    EXPECT_FALSE(events[0].correlated);

    // Correlated lines are joined by newlines; the remainder keeps the empty line and loses the
    // carriage return, and neither part ends with a newline. With no ids every line is
    // uncorrelated.
    const auto [correlated, other] = _split_correlated_logs("a " + id + "\n\nb\r\nc " + id + "\n", {id});
    EXPECT_EQ(correlated, "a " + id + "\nc " + id);
    EXPECT_EQ(other, "\nb");
    EXPECT_EQ(_split_correlated_logs("x\ny", {}), (std::pair<std::string, std::string>{"", "x\ny"}));
}

// Every case must split exactly as unicode::split_lines does, including the control and multi-byte
// separators and a lone carriage return.
TEST(Events, LineSplittingMatchesTheUnicodeRules) {
    const std::string cases[] = {
        "", "\n", "a", "a\n", "a\r\nb", "a\rb\r", "a\n\nb\n\n", "a\x0b" "b\x0c" "c\x1c" "d\x1d" "e\x1e" "f\x1f" "g",
        "a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9" "d\xe2\x80\xaa" "e", "\xc2\xa0 x \xe3\x80\x80", "\r\r\n\n",
    };
    for (const std::string& text : cases) {
        const auto lines = split_log_lines(text);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), unicode::split_lines(text)) << text;
    }
    // events trim with the full white-space rules (no-break and ideographic spaces included)
    const auto events = parse_logs_to_events("\xc2\xa0 x \xe3\x80\x80\n\tb\x1f\n", "s", "p");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].raw_line, "x");
    EXPECT_EQ(events[1].raw_line, "b");
}

// Events sort by UTC instant with a zone-less time counted as UTC, so 12:00+03:00 and 09:30 come
// first. Equal instants sort by service, pod, then line, and duplicates are both kept. Unreadable
// and missing timestamps go after every readable one, here ordered by service, then line.
TEST(TimelineOrder, InstantThenServicePodLineAndZonelessLast) {
    auto event = [](std::optional<std::string> ts, std::string service, std::string pod, std::string line) {
        TimelineLogEvent e;
        e.timestamp = std::move(ts);
        e.service = std::move(service);
        e.pod = std::move(pod);
        e.raw_line = std::move(line);
        e.level = "INFO";
        e.message = e.raw_line;
        return e;
    };
    const std::vector<TimelineLogEvent> events = {
        event(std::nullopt, "a", "p", "no time 1"),
        event("2024-05-01T12:00:00+03:00", "b", "p", "09:00 utc"),
        event("2024-05-01T10:00:00Z", "b", "p2", "same instant b/p2"),
        event("2024-05-01T10:00:00Z", "b", "p1", "same instant b/p1"),
        event("2024-05-01T10:00:00Z", "a", "p9", "same instant a"),
        event("not a time", "0", "p", "unreadable"),
        event("2024-05-01T09:30:00", "z", "p", "zone-less 09:30"),
        event(std::nullopt, "a", "p", "no time 0"),
        event("2024-05-01T10:00:00Z", "b", "p1", "same instant b/p1"),
    };
    std::vector<std::string> order;
    for (const auto& e : _sort_timeline_events(events)) order.push_back(e.raw_line);
    EXPECT_EQ(order, (std::vector<std::string>{"09:00 utc", "zone-less 09:30", "same instant a", "same instant b/p1",
                                               "same instant b/p1", "same instant b/p2", "unreadable", "no time 0",
                                               "no time 1"}));
}

}  // namespace
}  // namespace vantorix::kube
