// Pod discovery with the real kubectl against the fake API server.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_cluster.hpp"
#include "kube/pod_discovery.hpp"

namespace vantorix::kube {
namespace {

using testing::FakeCluster;

// Fixture pod in namespace prod with no containers, so its restart count comes out as 0; ready and
// phase default to a running ready pod.
Json pod(const std::string& name, const std::string& app, const std::string& created, bool ready = true,
         const std::string& phase = "Running") {
    return Json{{"name", name}, {"namespace", "prod"}, {"labels", {{"app", app}}}, {"created", created},
                {"ready", ready}, {"phase", phase}};
}

// Pod names in result order, for checking order without the other fields.
std::vector<std::string> names(const std::vector<PodDetail>& details) {
    std::vector<std::string> out;
    for (const PodDetail& d : details) out.push_back(d.name);
    return out;
}

// Whether a request containing `part` was served after the first `since` requests.
bool requested(const FakeCluster& cluster, const std::string& part, std::size_t since = 0) {
    // The start offset is clamped to the list size, so a since beyond the end gives false instead
    // of an out-of-range iterator.
    const auto all = cluster.requests();
    return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(std::min(since, all.size())), all.end(),
                       [&](const std::string& r) { return r.find(part) != std::string::npos; });
}

class Discovery : public ::testing::Test {
protected:
    // The web pods test ordering by creation time (a to e, stored shuffled). The not-ready,
    // not-running and idle pods must never be picked, and other-ns is the newest web pod, so it
    // would win if the namespace were ignored.
    static void SetUpTestSuite() {
        Json pods = Json::array();
        // five ready pods created in a shuffled order, plus pods that must never be taken
        pods.push_back(pod("web-c", "web", "2024-05-01T10:03:00Z"));
        pods.push_back(pod("web-a", "web", "2024-05-01T10:01:00Z"));
        pods.push_back(pod("web-e", "web", "2024-05-01T10:05:00Z"));
        pods.push_back(pod("web-b", "web", "2024-05-01T10:02:00Z"));
        pods.push_back(pod("web-d", "web", "2024-05-01T10:04:00Z"));
        pods.push_back(pod("web-running-not-ready", "web", "2024-05-01T11:00:00Z", false));
        pods.push_back(pod("web-ready-not-running", "web", "2024-05-01T11:00:00Z", true, "Pending"));
        pods.push_back(pod("idle-1", "idle", "2024-05-01T10:00:00Z", false));
        // Two containers, one without restartCount, check that a missing count adds nothing to the
        // sum.
        Json restarts = pod("orders-7c9d8-aaaaa", "orders", "2024-05-01T10:00:00Z");
        restarts["containers"] = Json::array({Json{{"name", "app"}, {"restartCount", 2}}, Json{{"name", "side"}}});
        pods.push_back(restarts);
        pods.push_back(pod("billing-1", "billing", "2024-05-01T10:00:00Z"));
        pods.push_back(pod("other-ns", "web", "2024-05-01T12:00:00Z"));
        pods.back()["namespace"] = "staging";
        // orders holds the same pod in two subsets, a Node target, an address without target, a
        // not-ready address and a pod absent from the pod list; empty holds only addresses without
        // targets.
        const Json endpoints = parse_json(R"([{"name": "orders", "namespace": "prod", "subsets": [
            {"addresses": [{"ip": "10.0.0.1", "targetRef": {"kind": "Pod", "name": "orders-7c9d8-aaaaa"}},
                           {"ip": "10.0.0.2", "targetRef": {"kind": "Node", "name": "node-1"}},
                           {"ip": "10.0.0.3"}],
             "notReadyAddresses": [{"ip": "10.0.0.9", "targetRef": {"kind": "Pod", "name": "orders-9"}}]},
            {"addresses": [{"ip": "10.0.0.1", "targetRef": {"kind": "Pod", "name": "orders-7c9d8-aaaaa"}},
                           {"ip": "10.0.0.4", "targetRef": {"kind": "Pod", "name": "orders-gone"}}]}]},
            {"name": "empty", "namespace": "prod", "subsets": [{"addresses": [{"ip": "1.1.1.1"}]}]}])");
        cluster = new FakeCluster(Json{{"pods", pods}, {"endpoints", endpoints}});
    }
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }
    static FakeCluster* cluster;
};
FakeCluster* Discovery::cluster = nullptr;

TEST_F(Discovery, LabelSelectorTakesTheThreeNewestReadyPods) {
    // Five web pods qualify, and the three with the latest created times come back newest first.
    const auto details = _find_pod_details_by_selector("prod", "app=web", cluster->options());
    EXPECT_EQ(names(details), (std::vector<std::string>{"web-e", "web-d", "web-c"}));
    for (const PodDetail& d : details) {
        EXPECT_EQ(d.ready, true);
        EXPECT_EQ(d.restart_count, 0);
    }
    // find_pods_by_selector returns the same pods as names only.
    EXPECT_EQ(find_pods_by_selector("prod", "app=web", cluster->options()),
              (std::vector<std::string>{"web-e", "web-d", "web-c"}));
    // restart counts 2 and a missing one sum to 2
    EXPECT_EQ(_find_pod_details_by_selector("prod", "app=orders", cluster->options()),
              (std::vector<PodDetail>{{"orders-7c9d8-aaaaa", true, 2}}));
}

TEST_F(Discovery, LabelSelectorFailures) {
    // app=idle matches only a not-ready pod and app=nothing matches nothing, yet both raise the
    // same message.
    for (const char* selector : {"app=idle", "app=nothing"}) {
        try {
            _find_pod_details_by_selector("prod", selector, cluster->options());
            ADD_FAILURE() << selector;
        } catch (const PodLookupError& e) {
            EXPECT_STREQ(e.what(), "no running ready pods found for selector");
        }
    }
}

TEST_F(Discovery, ServiceEndpointsGiveDistinctPodTargets) {
    // one pod in two subsets, a Node target, an address without target, a not-ready address, and a pod that
    // no longer exists (looked up by name: kept with unknown details)
    const std::size_t before = cluster->requests().size();
    const auto details = discover_selector_pods("prod", "orders", cluster->options());
    // Duplicates across subsets are dropped and Node, untargeted and not-ready addresses skipped;
    // orders-gone is absent from the pod list, so it keeps unknown readiness and restarts instead
    // of failing.
    EXPECT_EQ(details, (std::vector<PodDetail>{{"orders-7c9d8-aaaaa", true, 2},
                                               {"orders-gone", std::nullopt, std::nullopt}}));
    EXPECT_TRUE(requested(*cluster, "/api/v1/namespaces/prod/endpoints/orders", before));
    // Once the endpoints yield pods, the label lookup is not tried.
    EXPECT_FALSE(requested(*cluster, "labelSelector=app%3Dorders", before));
    // A by-name lookup of an absent pod returns the name with unknown details instead of throwing.
    EXPECT_EQ(_find_pod_detail_by_name("prod", "missing-pod", cluster->options()),
              (PodDetail{"missing-pod", std::nullopt, std::nullopt}));
}

TEST_F(Discovery, ServiceWithoutEndpointsFallsBackToAppLabel) {
    // billing has no endpoints, so the name is turned into the label selector app=billing, and
    // both requests must appear.
    EXPECT_EQ(discover_selector_pods("prod", "billing", cluster->options()),
              (std::vector<PodDetail>{{"billing-1", true, 0}}));
    EXPECT_TRUE(requested(*cluster, "/api/v1/namespaces/prod/endpoints/billing"));
    EXPECT_TRUE(requested(*cluster, "/api/v1/namespaces/prod/pods?labelSelector=app%3Dbilling"));
    // endpoints without pod targets fall back too, and that failure is the entry's failure
    try {
        // empty has endpoints but none targets a pod, so the label fallback runs and its failure
        // is what the caller sees.
        discover_selector_pods("prod", "empty", cluster->options());
        FAIL();
    } catch (const PodLookupError& e) {
        EXPECT_STREQ(e.what(), "no running ready pods found for selector");
    }
    try {
        // Called directly, the service lookup reports its own message for endpoints without pod
        // targets.
        _find_pod_details_by_service("prod", "empty", cluster->options());
        FAIL();
    } catch (const PodLookupError& e) {
        EXPECT_STREQ(e.what(), "no ready endpoint pods found for service");
    }
    try {
        // An absent endpoints object surfaces kubectl's server message unchanged.
        _find_pod_details_by_service("prod", "nope", cluster->options());
        FAIL();
    } catch (const PodLookupError& e) {
        EXPECT_STREQ(e.what(), "Error from server (NotFound): endpoints \"nope\" not found");
    }
}

TEST(DiscoveryServerDown, ReportsTheClusterUnavailable) {
    // The fixture holds no pods, and the server is stopped at once, so kubectl's connection is
    // refused.
    FakeCluster cluster(Json::object());
    cluster.stop();
    try {
        _find_pod_details_by_selector("prod", "app=web", cluster.options());
        FAIL() << "a refused connection was not reported";
    } catch (const PodLookupError& e) {
        // kubectl's standard error holds "connect: connection refused" before its closing line
        EXPECT_STREQ(e.what(), "kubeconfig missing or cluster unavailable");
    }
    // The by-name lookup swallows the failure and returns the name with unknown details.
    EXPECT_EQ(_find_pod_detail_by_name("prod", "web-a", cluster.options()),
              (PodDetail{"web-a", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace vantorix::kube
