// Multi-pod collection end to end: the real kubectl against the fake API server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/unicode.hpp"
#include "fake_cluster.hpp"
#include "kube/log_collection.hpp"

namespace vantorix::kube {
namespace {

using namespace std::chrono_literals;
using testing::FakeCluster;

// Correlation id searched for in the fake logs; only lines that contain it count as correlated, so
// every count and split below rests on where it appears.
const std::string ID = "vantorix-0123456789abcdef0123456789abcdef";

// Builds one fake-server pod entry in namespace prod that is always ready, with a single container
// named app whose restart count is 1 and whose log text is served as given.
Json pod(const std::string& name, const std::string& app, const std::string& created, const std::string& log) {
    return Json{{"name", name},
                {"namespace", "prod"},
                {"labels", {{"app", app}}},
                {"created", created},
                {"ready", true},
                {"containers", Json::array({Json{{"name", "app"}, {"restartCount", 1}, {"log", log}}})}};
}

// Enables collection for namespace prod; an empty list leaves the matching config field at its own
// default instead of setting it to empty.
KubernetesLogsConfig config(std::vector<std::string> selectors, std::vector<std::string> pods) {
    KubernetesLogsConfig c;
    c.enabled = true;
    c.namespace_ = "prod";
    if (!selectors.empty()) c.selectors = std::move(selectors);
    if (!pods.empty()) c.pods = std::move(pods);
    return c;
}

// The second CollectionOptions value is 1 here and 6 in concurrent; the
// ConcurrentCollectionEqualsTheSequentialWalk test requires both settings to give the same record.
CollectionOptions sequential(const FakeCluster& cluster) { return CollectionOptions{cluster.options(), 1}; }
CollectionOptions concurrent(const FakeCluster& cluster) { return CollectionOptions{cluster.options(), 6}; }

class Collection : public ::testing::Test {
protected:
    // Runs once for the fixture, so all Collection tests share one server and its request log, and
    // checks on requests() search it instead of comparing the whole list. The orders pod mixes two
    // correlated lines with a zone-less uncorrelated one, billing-2 is newer than billing-1 and
    // has no log, and pend-1 is not ready and answers its log request with a 400 error.
    static void SetUpTestSuite() {
        Json pods = Json::array();
        pods.push_back(pod("orders-7c9d8-aaaaa", "orders", "2024-05-01T10:00:00Z",
                           "2024-05-01T10:00:01Z [INFO] request " + ID + " received\n"
                           "2024-05-01 13:00:00 - GET /orders returned 503\n"
                           "[2024-05-01T10:00:02.250Z] [error] request " + ID + " failed\n"));
        pods.push_back(pod("billing-1", "billing", "2024-05-01T09:00:00Z",
                           "2024-05-01T10:00:01.500+0300 [warn] slow " + ID + "\nplain billing line\n"));
        pods.push_back(pod("billing-2", "billing", "2024-05-01T09:30:00Z", ""));
        Json pending{{"name", "pend-1"}, {"namespace", "prod"}, {"phase", "Pending"}, {"ready", false},
                     {"containers", Json::array({Json{{"name", "app"},
                                                      {"log_error",
                                                       {{"code", 400},
                                                        {"message", "container \"app\" in pod \"pend-1\" is waiting "
                                                                    "to start: ContainerCreating"}}}}})}};
        pods.push_back(pending);
        // Only the orders service has endpoints, pointing at the orders pod; ghost has neither
        // endpoints nor app=ghost pods, so its discovery fails.
        const Json endpoints = Json::array({Json{
            {"name", "orders"},
            {"namespace", "prod"},
            {"subsets", Json::array({Json{{"addresses", Json::array({Json{
                                              {"ip", "10.0.0.1"},
                                              {"targetRef", {{"kind", "Pod"}, {"name", "orders-7c9d8-aaaaa"}}}}})}}})}}});
        cluster = new FakeCluster(Json{{"pods", pods}, {"endpoints", endpoints}});
    }
    // Deleting the cluster kills the server process and removes its temporary folder.
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }
    static FakeCluster* cluster;
};
FakeCluster* Collection::cluster = nullptr;

TEST_F(Collection, EveryWayOfReachingAPodEndToEnd) {
    // Duplicates collapse within each list (the second orders selector and the second pend-1 add
    // no rows), but a pod reached both through a selector and by name is collected twice. The
    // empty id is dropped and the repeated ID kept, giving {ID, ID}.
    const auto cfg = config({"orders", "app=billing", "ghost", "orders"}, {"pend-1", "orders-7c9d8-aaaaa", "pend-1"});
    const MultiPodLogsResult r = collect_multi_pod_logs(cfg, {ID, "", ID}, concurrent(*cluster));

    // One failing entry does not fail the run: the status stays passed while some entry passed,
    // and error_text stays empty.
    EXPECT_EQ(r.status, "passed");
    EXPECT_EQ(r.namespace_, "prod");
    EXPECT_EQ(r.container, std::nullopt);
    EXPECT_EQ(r.correlation_ids, (std::vector<std::string>{ID, ID}));
    struct Row {
        std::string status, pod;
        std::optional<std::string> service, selector, error;
        std::optional<bool> ready;
        std::optional<std::int64_t> restarts;
    };
    const std::string pending_error =
        "Error from server (BadRequest): container \"app\" in pod \"pend-1\" is waiting to start: ContainerCreating";
    // Rows come in request order, selectors first and then named pods; billing-2 precedes
    // billing-1 because it was created later. Failed entries use the entry text as pod name, and
    // pend-1 gets service pend from its pod name. The by-name orders row has no selector and no
    // readiness or restart details, unlike the selector row for the same pod.
    const std::vector<Row> expected = {
        {"passed", "orders-7c9d8-aaaaa", "orders", "orders", std::nullopt, true, 1},
        {"passed", "billing-2", "billing", "app=billing", std::nullopt, true, 1},
        {"passed", "billing-1", "billing", "app=billing", std::nullopt, true, 1},
        {"error", "ghost", "ghost", "ghost", "no running ready pods found for selector", std::nullopt, std::nullopt},
        {"error", "pend-1", "pend", std::nullopt, pending_error, std::nullopt, std::nullopt},
        {"passed", "orders-7c9d8-aaaaa", "orders", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    ASSERT_EQ(r.logs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PodLogsResult& got = r.logs[i];
        EXPECT_EQ(got.status, expected[i].status) << i;
        EXPECT_EQ(got.pod, expected[i].pod) << i;
        EXPECT_EQ(got.service_name, expected[i].service) << i;
        EXPECT_EQ(got.selector, expected[i].selector) << i;
        EXPECT_EQ(got.error_text, expected[i].error) << i;
        EXPECT_EQ(got.ready, expected[i].ready) << i;
        EXPECT_EQ(got.restart_count, expected[i].restarts) << i;
    }
    // The orders log is split line by line: both ID lines, joined by a newline without a trailing
    // one, form the correlated part, and the zone-less line is all that remains.
    EXPECT_EQ(r.logs[0].correlated_logs, "2024-05-01T10:00:01Z [INFO] request " + ID +
                                             " received\n[2024-05-01T10:00:02.250Z] [error] request " + ID + " failed");
    EXPECT_EQ(r.logs[0].non_correlated_logs, "2024-05-01 13:00:00 - GET /orders returned 503");
    // billing-2 served an empty log yet still counts as passed.
    EXPECT_EQ(r.logs[1].logs, "");
    EXPECT_EQ(r.error_text, std::nullopt);
    // The pod failure is listed before the discovery failure even though the ghost row comes
    // earlier, and the kubectl error keeps its server prefix.
    EXPECT_EQ(r.warning_text, "pend-1: " + pending_error + "; pod discovery: no running ready pods found for selector");

    // all events in time order (the +03:00 billing line is 07:00Z); the zone-less 13:00 line counts as UTC
    std::vector<std::string> all;
    // Events without a timestamp print as '-' so they can be told apart in the expected list.
    for (const auto& e : r.all_timeline) all.push_back(e.pod + " " + e.level + " " + e.timestamp.value_or("-"));
    // Eight events: billing-1's +03:00 line is 07:00Z and comes first, each orders line appears
    // twice because that pod was collected twice, and the untimed billing line sorts last.
    EXPECT_EQ(all, (std::vector<std::string>{
                       "billing-1 WARNING 2024-05-01T10:00:01.500000+03:00",
                       "orders-7c9d8-aaaaa INFO 2024-05-01T10:00:01Z", "orders-7c9d8-aaaaa INFO 2024-05-01T10:00:01Z",
                       "orders-7c9d8-aaaaa ERROR 2024-05-01T10:00:02.250000Z",
                       "orders-7c9d8-aaaaa ERROR 2024-05-01T10:00:02.250000Z",
                       "orders-7c9d8-aaaaa ERROR 2024-05-01T13:00:00", "orders-7c9d8-aaaaa ERROR 2024-05-01T13:00:00",
                       "billing-1 INFO -"}));
    // Five correlated events: four orders ID lines (two lines, two collections) plus billing-1's
    // warning line.
    EXPECT_EQ(r.correlated_events_count, 5);
    EXPECT_EQ(r.correlated_timeline.size(), 5u);
    EXPECT_EQ(r.unified_timeline.size(), 5u);
    // With some events correlated the unified timeline keeps only those, so its size equals the
    // correlated timeline's.
    EXPECT_TRUE(std::all_of(r.unified_timeline.begin(), r.unified_timeline.end(),
                            [](const TimelineLogEvent& e) { return e.correlated; }));
    // The first unified event lists ID twice because the id list still held it twice after the
    // blank was dropped.
    EXPECT_EQ(r.unified_timeline[0].correlation_ids, (std::vector<std::string>{ID, ID}));

    const auto requests = cluster->requests();
    // No window or tail was set, so the log request carries the config defaults of 120 seconds and
    // 300 lines, with the container named app.
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        "/api/v1/namespaces/prod/pods/billing-1/log?container=app&sinceSeconds=120&tailLines=300"),
              requests.end());
}

// The same entries plus repeats, now with an explicit container, a 60-second window and a 2-line
// tail. Writing both results as records and comparing their pretty JSON checks every field and the
// row order; two concurrent rounds guard against an order that holds only by chance.
TEST_F(Collection, ConcurrentCollectionEqualsTheSequentialWalk) {
    auto cfg = config({"orders", "app=billing", "ghost", "app=billing", "orders"},
                      {"billing-1", "pend-1", "orders-7c9d8-aaaaa", "billing-1"});
    cfg.container = "app";
    cfg.since_seconds = 60;
    cfg.tail_lines = 2;
    const Json one_by_one = records::write_record(collect_multi_pod_logs(cfg, {ID}, sequential(*cluster)));
    for (int round = 0; round < 2; ++round) {
        const Json together = records::write_record(collect_multi_pod_logs(cfg, {ID}, concurrent(*cluster)));
        EXPECT_EQ(pretty_json(together), pretty_json(one_by_one)) << "round " << round;
    }
    // the container and window reached kubectl; the tail was applied by the server
    EXPECT_EQ(one_by_one["logs"][0]["logs"],
              "2024-05-01 13:00:00 - GET /orders returned 503\n[2024-05-01T10:00:02.250Z] [error] request " + ID +
                  " failed\n");
    // The chosen container is echoed in the record, where the first test without one saw a null
    // container.
    EXPECT_EQ(one_by_one["container"], "app");
}

TEST_F(Collection, AllPodsFoundButFailedGiveErrorWithoutErrorText) {
    // The only entry fails after its pod was named, so the status is error while error_text stays
    // null and the failure is reported only in warning_text.
    const MultiPodLogsResult r = collect_multi_pod_logs(config({}, {"pend-1"}), {}, concurrent(*cluster));
    EXPECT_EQ(r.status, "error");
    EXPECT_EQ(r.error_text, std::nullopt);
    ASSERT_TRUE(r.warning_text);
    // rfind with position 0 tests whether the warning starts with the pod name followed by the
    // server prefix.
    EXPECT_EQ(r.warning_text->rfind("pend-1: Error from server (BadRequest)", 0), 0u);
    EXPECT_TRUE(r.all_timeline.empty());
}

// big is 300 lines of 3500 three-byte characters plus a newline each: 300 × 10501 = 3,150,300
// bytes. big-1 is newer, so it is collected first and uses up the whole budget, and big-2 then
// gets only the skip line.
TEST(CollectionBudget, LaterPodsGetOnlyTheLimitLineButKeepTheirCorrelatedLines) {
    // 300 lines of 3-byte characters, about 3 MiB: the cut falls inside a character
    const std::string line(3500 * 3, 'x');
    std::string euro_line;
    for (int i = 0; i < 3500; ++i) euro_line += "\xe2\x82\xac";
    std::string big;
    for (int i = 0; i < 300; ++i) big += euro_line + "\n";
    const std::string small = "a " + ID + "\nb\nc " + ID + "\n";
    FakeCluster cluster(Json{{"pods", Json::array({pod("big-1", "big", "2024-05-01T10:00:02Z", big),
                                                   pod("big-2", "big", "2024-05-01T10:00:01Z", small)})}});
    const MultiPodLogsResult r =
        collect_multi_pod_logs(config({"app=big"}, {}), {ID}, CollectionOptions{cluster.options(), 6});
    ASSERT_EQ(r.logs.size(), 2u);
    const std::string trailer = "\n[warning] logs were truncated because total size limit was exceeded\n";
    const std::string& first = r.logs[0].logs;
    ASSERT_GT(first.size(), trailer.size());
    // The trailer is stripped so the remaining text can be compared with a plain
    // character-boundary cut of the input.
    const std::string kept = first.substr(0, first.size() - trailer.size());
    EXPECT_EQ(first.substr(kept.size()), trailer);
    EXPECT_EQ(kept, std::string(unicode::cut_at_char_boundary(big, MAX_TOTAL_LOGS_BYTES)));
    EXPECT_LE(kept.size(), MAX_TOTAL_LOGS_BYTES);
    // Backing off to a character boundary loses at most two bytes of a three-byte character, so
    // the kept size lies between MAX_TOTAL_LOGS_BYTES - 2 and MAX_TOTAL_LOGS_BYTES.
    EXPECT_GT(kept.size(), MAX_TOTAL_LOGS_BYTES - 3);
    EXPECT_TRUE(unicode::is_valid_utf8(first));
    // No line of big holds ID, so the whole log lands in the other part, joined without its final
    // newline and hence one byte shorter.
    EXPECT_EQ(r.logs[0].non_correlated_logs.size(), big.size() - 1);  // the split is taken from the uncut text

    EXPECT_EQ(r.logs[1].logs, "[warning] total logs size limit reached; remaining logs were skipped\n");
    // The correlated lines still come from big-2's full text even though its logs field was
    // replaced by the skip line.
    EXPECT_EQ(r.logs[1].correlated_logs, "a " + ID + "\nc " + ID);
    EXPECT_EQ(r.warning_text, "total logs size exceeded; logs were truncated");
    // The timeline is built from the logs fields after the budget is applied, so big-2's ID lines
    // never become events and nothing is correlated.
    EXPECT_EQ(r.correlated_events_count, 0);
    // both budget lines become WARNING events; with nothing correlated the unified timeline is everything
    const auto warnings = std::count_if(r.all_timeline.begin(), r.all_timeline.end(),
                                        [](const TimelineLogEvent& e) { return e.level == "WARNING"; });
    // The two WARNING events are big-1's truncation trailer and big-2's skip line.
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(r.unified_timeline.size(), r.all_timeline.size());
}

// Stopping the server leaves kubectl pointed at a port nobody listens on, so both discovery calls
// fail the same way.
TEST(CollectionFailures, ServerDownGivesDiscoveryErrors) {
    FakeCluster cluster(Json::object());
    cluster.stop();
    const MultiPodLogsResult r =
        collect_multi_pod_logs(config({"app=a", "b"}, {}), {ID}, CollectionOptions{cluster.options(), 6});
    EXPECT_EQ(r.status, "error");
    // error_text joins one message per failed entry with '; ', while warning_text names the shared
    // discovery message once.
    EXPECT_EQ(r.error_text, "kubeconfig missing or cluster unavailable; kubeconfig missing or cluster unavailable");
    EXPECT_EQ(r.warning_text, "pod discovery: kubeconfig missing or cluster unavailable");
    ASSERT_EQ(r.logs.size(), 2u);
    // The label selector app=a gives the row name a, its derived service name, and the bare b
    // stays b.
    EXPECT_EQ(r.logs[0].pod, "a");
    EXPECT_EQ(r.logs[1].pod, "b");
    // Correlation ids are reported even when nothing was collected.
    EXPECT_EQ(r.correlation_ids, std::vector<std::string>{ID});
}

// The server delays each namespaced answer by 60 seconds while kubectl gets 1.5 seconds, so every
// call must be ended by the time-out.
TEST(CollectionFailures, NoKubectlOutlivesATimedOutCollection) {
    // Every namespaced request hangs far beyond the time-out.
    FakeCluster cluster(Json{{"pods", Json::array({pod("p-1", "a", "2024-05-01T10:00:00Z", "x\n")})}}, 60);
    const auto started = std::chrono::steady_clock::now();
    const MultiPodLogsResult r = collect_multi_pod_logs(config({"app=a", "svc"}, {"p-1", "p-2"}), {},
                                                        CollectionOptions{cluster.options(1500ms), 6});
    // 15 seconds is far less than one 60-second delay, so passing shows that no call waited for
    // the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_EQ(r.status, "error");
    ASSERT_EQ(r.logs.size(), 4u);
    EXPECT_EQ(r.logs[0].error_text, "kubectl timed out while looking up pods");
    // svc times out first in its endpoints lookup, and its row still reports the pod lookup
    // message.
    EXPECT_EQ(r.logs[1].error_text, "kubectl timed out while looking up pods");  // after the endpoints time-out
    EXPECT_EQ(r.logs[2].error_text, "kubectl timed out while collecting logs");
    EXPECT_EQ(r.logs[3].error_text, "kubectl timed out while collecting logs");
    // every kubectl started for this cluster carries its folder in KUBECONFIG: none may be left
    EXPECT_EQ(testing::processes_with_environment(cluster.dir()), std::vector<int>{});
}

// KubernetesLogsService takes the collector as a callable; this lambda returns a canned result,
// showing that collect passes the config and the id list through unchanged.
TEST(KubernetesLogsServiceTest, UsesTheSubstitutedCollector) {
    std::vector<std::string> seen_ids;
    KubernetesLogsService service([&](const KubernetesLogsConfig& cfg, const std::vector<std::string>& ids) {
        seen_ids = ids;
        MultiPodLogsResult canned;
        canned.status = "passed";
        canned.namespace_ = cfg.namespace_.value_or("");
        return canned;
    });
    const MultiPodLogsResult r = service.collect(config({"app=a"}, {}), {ID});
    EXPECT_EQ(r.status, "passed");
    EXPECT_EQ(r.namespace_, "prod");
    EXPECT_EQ(seen_ids, std::vector<std::string>{ID});
}

}  // namespace
}  // namespace vantorix::kube
