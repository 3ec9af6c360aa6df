/*
 * Tests the JSON record layer for the kube types: reading KubernetesLogsConfig with its field and
 * cross-field validation messages, its normalisation of shorthand keys and blank entries, and the
 * fixed key order written for collection results. config_error reduces a failed read to its first
 * message, so each case fits in one table row. Writing a record read back from written JSON must
 * reproduce that JSON exactly.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "kube/kube_records.hpp"

namespace vantorix {
namespace {

// Reads a configuration; returns the first failure message, or "" when it is valid.
std::string config_error(const std::string& body) {
    // Only ValidationError is caught; any other exception from parsing fails the test.
    try {
        records::read_record<KubernetesLogsConfig>(parse_json(body));
        return "";
    } catch (const records::ValidationError& e) {
        return e.errors().front().msg;
    }
}

// Both range limits are inclusive (10 to 600, 10 to 1000). The name rule covers namespace,
// selectors and pods but not container, so a newline there passes. The required-field rules apply
// only when enabled, and blank selectors do not count. Unknown keys such as mode are ignored, and
// the one-value pod key satisfies the requirement.
TEST(KubernetesLogsConfig, FieldAndRecordRules) {
    const std::string NAME = "only letters, digits, '-', '_', '=', '.', ',', and '/' are allowed";
    struct Case {
        const char* body;
        std::string error;
    } cases[] = {
        {R"({})", ""},
        {R"({"since_seconds": 10, "tail_lines": 1000})", ""},
        {R"({"since_seconds": 600, "tail_lines": 10})", ""},
        {R"({"since_seconds": 9})", "since_seconds must be between 10 and 600"},
        {R"({"since_seconds": 601})", "since_seconds must be between 10 and 600"},
        {R"({"tail_lines": 1001})", "tail_lines must be between 10 and 1000"},
        {R"({"tail_lines": 9})", "tail_lines must be between 10 and 1000"},
        {R"({"namespace": "a b"})", NAME},
        {R"({"namespace": "prod;rm"})", NAME},
        {R"({"container": "x\n"})", ""},
        {R"({"selectors": ["ok", "app=x,tier=web", "bad$"]})", NAME},
        {R"({"pods": ["pod-1", "p od"]})", NAME},
        // the record rules apply even when disabled
        {R"({"selectors": ["a","b","c","d","e","f","g","h","i","j","k"]})", "selectors limit is 10"},
        {R"({"pods": ["a","b","c","d","e","f","g","h","i","j","k"]})", "pods limit is 10"},
        {R"({"enabled": true, "namespace": "   ", "selector": "x"})",
         "namespace is required when kubernetes logs are enabled"},
        {R"({"enabled": true, "namespace": "prod"})", "provide selectors or pods when kubernetes logs are enabled"},
        {R"({"enabled": true, "namespace": "prod", "selectors": [" ", ""]})",
         "provide selectors or pods when kubernetes logs are enabled"},
        {R"({"enabled": true, "namespace": "prod", "pod": "p-1"})", ""},
        {R"({"enabled": false, "mode": "ignored"})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(config_error(c.body), c.error) << c.body;
}

// Namespace is trimmed; a null selectors list is filled from selector; pod entries are trimmed and
// blanks dropped while duplicates stay; a blank container becomes null; window and tail take 120
// and 300. Written output has nine keys in fixed order, with the shorthand keys after the rest.
TEST(KubernetesLogsConfig, NormalisesAndWritesAllNineKeys) {
    auto config = records::read_record<KubernetesLogsConfig>(parse_json(
        R"({"enabled": true, "namespace": " prod ", "selector": "app=x", "selectors": null,
            "pods": [" ", " a ", "a"], "container": "  "})"));
    Json written = records::write_record(config);
    EXPECT_EQ(compact_json(written),
              R"({"enabled": true, "namespace": "prod", "selectors": ["app=x"], "pods": ["a", "a"], )"
              R"("container": null, "since_seconds": 120, "tail_lines": 300, "selector": "app=x", "pod": null})");

    // an explicit list wins over the shorthand; a list of blanks becomes null
    config = records::read_record<KubernetesLogsConfig>(
        parse_json(R"({"selector": "s", "selectors": ["t"], "pod": "p", "pods": [""]})"));
    // The explicit selectors list wins over selector; pods held only blanks, so it falls back to
    // pod.
    EXPECT_EQ(config.selectors, std::vector<std::string>{"t"});
    EXPECT_EQ(config.pods, std::vector<std::string>{"p"});
}

TEST(KubeRecords, CollectionRoundTripKeepsFieldOrder) {
    // Only status, namespace, one pod row and one timeline event are set, so every other field is
    // written at its default.
    MultiPodLogsResult result;
    result.status = "passed";
    result.namespace_ = "prod";
    PodLogsResult pod;
    pod.status = "passed";
    pod.pod = "orders-1";
    pod.ready = true;
    pod.restart_count = 2;
    result.logs.push_back(pod);
    TimelineLogEvent event;
    event.service = "orders";
    event.pod = "orders-1";
    event.level = "ERROR";
    event.message = "boom";
    event.raw_line = "boom";
    event.highlighted = true;
    result.unified_timeline.push_back(event);
    const Json written = records::write_record(result);
    std::vector<std::string> keys;
    // Keys are collected in iteration order, which the check below requires to be the record's
    // declared order.
    for (const auto& item : written.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "namespace", "container", "logs", "unified_timeline",
                                              "all_timeline", "correlated_timeline", "correlation_ids",
                                              "correlated_events_count", "error_text", "warning_text"}));
    const auto back = records::read_record<MultiPodLogsResult>(written);
    // Reading the written JSON and writing it again must give identical JSON, defaults included.
    EXPECT_EQ(records::write_record(back), written);
    EXPECT_EQ(compact_json(written["logs"][0]),
              R"({"status": "passed", "service_name": null, "selector": null, "pod": "orders-1", "logs": "", )"
              R"("error_text": null, "ready": true, "restart_count": 2, "correlated_logs": "", )"
              R"("non_correlated_logs": ""})");

    // Positional fields are timestamp, service, pod, level, message and raw_line; raw_line keeps
    // its spaces when written.
    RelevantLogEntry entry{std::nullopt, "s", "p", "WARNING", "m", " m "};
    EXPECT_EQ(compact_json(records::write_record(entry)),
              R"({"timestamp": null, "service": "s", "pod": "p", "level": "WARNING", "message": "m", "raw_line": " m "})");
}

}  // namespace
}  // namespace vantorix
