// Collection of 10 selectors x 3 pods with the real kubectl against the fake API server, which adds
// 200 ms to every resource request as a remote cluster would: concurrent against sequential wall time.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/unit/kube/fake_cluster.hpp"
#include "kube/log_collection.hpp"

namespace {

using namespace vantorix;

// 30 pods, three per app label svc0..svc9, each with one container of 50 lines; creation times
// differ by one second per replica.
Json fixture() {
    Json pods = Json::array();
    for (int s = 0; s < 10; ++s)
        for (int p = 0; p < 3; ++p) {
            const std::string name = "svc" + std::to_string(s) + "-7c9d8-" + std::to_string(p);
            std::string log;
            for (int l = 0; l < 50; ++l)
                log += "2024-05-01T10:00:" + std::to_string(10 + l) + "Z [INFO] " + name + " line " + std::to_string(l) + "\n";
            pods.push_back(Json{{"name", name},
                                {"namespace", "bench"},
                                {"labels", {{"app", "svc" + std::to_string(s)}}},
                                {"created", "2024-05-01T10:00:0" + std::to_string(p) + "Z"},
                                {"ready", true},
                                {"containers", Json::array({Json{{"name", "app"}, {"log", log}}})}});
        }
    return Json{{"pods", pods}};
}

// One selector per app label, matching the fixture's labels, so every pod is reached through ten
// separate selectors.
KubernetesLogsConfig config() {
    KubernetesLogsConfig c;
    c.enabled = true;
    c.namespace_ = "bench";
    c.selectors = std::vector<std::string>{};
    for (int s = 0; s < 10; ++s) c.selectors->push_back("app=svc" + std::to_string(s));
    return c;
}

// Times one full collection with a steady clock and hands back the number of pod results through
// pods.
double seconds_for(const KubernetesLogsConfig& cfg, const kube::CollectionOptions& options, std::size_t& pods) {
    const auto start = std::chrono::steady_clock::now();
    const MultiPodLogsResult r = kube::collect_multi_pod_logs(cfg, {}, options);
    pods = r.logs.size();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CollectionConcurrentVsSequential(benchmark::State& state) {
    kube::testing::FakeCluster cluster(fixture(), 0.2);
    const KubernetesLogsConfig cfg = config();
    std::size_t pods = 0;
    // The result and time of this untimed run are discarded, so its cost lands in neither measured
    // figure.
    seconds_for(cfg, {cluster.options(), 1}, pods);  // fills kubectl's discovery cache
    double sequential = 0, concurrent = 0;
    for (auto _ : state) {
        // Both modes run against the same cluster in each iteration, with a limit of 1 and with
        // the default kubectl concurrency.
        sequential = seconds_for(cfg, {cluster.options(), 1}, pods);
        concurrent = seconds_for(cfg, {cluster.options(), kube::DEFAULT_KUBECTL_CONCURRENCY}, pods);
    }
    // Counters keep only the last iteration's values; with Iterations(1) that is the single
    // measured pair.
    state.counters["sequential_s"] = sequential;
    state.counters["concurrent_s"] = concurrent;
    // Below 1 when concurrent collection is faster, e.g. 1.2 s against 6 s gives 0.2.
    state.counters["ratio"] = concurrent / sequential;
    state.counters["pod_results"] = static_cast<double>(pods);
}
// UseRealTime makes the reported time wall-clock, in line with the wall-time counters.
BENCHMARK(BM_CollectionConcurrentVsSequential)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
