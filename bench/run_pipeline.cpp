// Overhead of one run without the target's and kubectl's time: the target is an in-process server
// answering a prepared body (uncompressed, so its own work stays out of the figure), and the pod logs
// come from a canned collection.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "run/run_pipeline.hpp"

using namespace vantorix;

namespace {

std::string heavy_body() {
    std::string out = "{\"items\": [";
    for (int i = 0; out.size() < 256 * 1024 - 200; ++i)
        out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"status\": \"active\", \"name\": \"item " +
               std::to_string(i) + "\", \"tags\": [\"a\", \"b\"]}";
    return out + "], \"total\": 1, \"status\": \"ok\"}";
}

struct Target {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string heavy = heavy_body();
    Target() {
        server.set_tcp_nodelay(true);
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id": 7, "status": "active", "items": [1, 2, 3], "owner": {"name": "Ann"}})",
                            "application/json");
        });
        server.Get("/heavy", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(heavy, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Target() {
        server.stop();
        thread.join();
    }
};

Target& target() {
    static Target t;
    return t;
}

MultiPodLogsResult canned_collection() {
    MultiPodLogsResult logs;
    logs.status = "passed";
    logs.namespace_ = "shop";
    for (int p = 0; p < 30; ++p) {
        PodLogsResult pod;
        pod.status = "passed";
        pod.pod = "svc-" + std::to_string(p % 10) + "-pod-" + std::to_string(p);
        pod.service_name = "svc-" + std::to_string(p % 10);
        pod.selector = "app=" + *pod.service_name;
        for (int l = 0; l < 300; ++l) {
            const std::string level = l % 50 == 0 ? "ERROR" : (l % 20 == 0 ? "WARN" : "INFO");
            const std::string line = "2026-12-15T10:00:" + std::to_string(10 + l % 50) + ".000000Z " + level +
                                     " handled request " + std::to_string(l) + (l % 30 == 0 ? " vantorix-abc" : "");
            pod.logs += line + "\n";
            if (logs.unified_timeline.size() < 5000) {
                TimelineLogEvent ev;
                ev.timestamp = "2026-12-15T10:00:" + std::to_string(10 + l % 50) + "+00:00";
                ev.service = *pod.service_name;
                ev.pod = pod.pod;
                ev.level = level;
                ev.message = line;
                ev.raw_line = line;
                ev.correlated = l % 30 == 0;
                logs.unified_timeline.push_back(ev);
            }
        }
        logs.logs.push_back(pod);
    }
    logs.correlated_events_count = 300;
    return logs;
}

RunServices services() {
    RunServices s{CorrelationService{}, kube::KubernetesLogsService([](const KubernetesLogsConfig&, const std::vector<std::string>&) {
                      static const MultiPodLogsResult canned = canned_collection();
                      return canned;
                  }),
                  ReportService{}, RunnerOptions{}};
    s.runner.allow_private_targets = true;
    return s;
}

AssertionInput json_path(const char* path, const char* op, Json expected = nullptr) {
    AssertionInput a;
    a.type = "json_path";
    a.path = path;
    a.operator_ = op;
    a.expected = std::move(expected);
    return a;
}

AssertionInput status_equals(int code) {
    AssertionInput a;
    a.type = "status_code";
    a.operator_ = "equals";
    a.expected = code;
    return a;
}

AssertionInput human(const char* query) {
    AssertionInput a;
    a.type = "human_query";
    a.query = query;
    return a;
}

RunRequest typical_request() {
    RunRequest r;
    r.curl = "curl http://127.0.0.1:" + std::to_string(target().port) + "/small -H 'Authorization: Bearer t' -H 'Accept-Encoding: identity'";
    r.assertions = {status_equals(200), json_path("status", "equals", "active"), json_path("items", "not_empty"),
                    json_path("owner.name", "exists"), human("assert response is json")};
    return r;
}

RunRequest heavy_request() {
    RunRequest r;
    r.curl = "curl http://127.0.0.1:" + std::to_string(target().port) + "/heavy -H 'Authorization: Bearer t' -H 'Accept-Encoding: identity'";
    for (int i = 0; i < 20; ++i) {
        switch (i % 4) {
            case 0: r.assertions.push_back(status_equals(200)); break;
            case 1: r.assertions.push_back(json_path("items.0.status", "equals", "active")); break;
            case 2: r.assertions.push_back(json_path("total", "exists")); break;
            default: r.assertions.push_back(human("assert logs have no errors")); break;
        }
    }
    KubernetesLogsConfig k;
    k.enabled = true;
    k.namespace_ = "shop";
    k.selectors = std::vector<std::string>{"app=svc-0"};
    r.kubernetes = k;
    return r;
}

void run_bench(benchmark::State& state, const RunRequest& request) {
    const RunServices s = services();
    const RunOrigin origin{"127.0.0.1", "127.0.0.1"};
    for (auto _ : state) benchmark::DoNotOptimize(_execute_run_request(request, origin, s));
}

// The bare exchange with the target, to subtract from the runs above.
void request_only(benchmark::State& state, const char* path) {
    ParsedRequest p;
    p.method = "GET";
    p.headers = {{"Accept-Encoding", "identity"}};
    p.url = "http://127.0.0.1:" + std::to_string(target().port) + path;
    RunnerOptions o;
    o.allow_private_targets = true;
    for (auto _ : state) benchmark::DoNotOptimize(run_request(p, true, o));
}

}  // namespace

static void BM_TypicalRun(benchmark::State& state) { run_bench(state, typical_request()); }
static void BM_HeavyRun(benchmark::State& state) { run_bench(state, heavy_request()); }
static void BM_TargetOnlySmall(benchmark::State& state) { request_only(state, "/small"); }
static void BM_TargetOnlyHeavy(benchmark::State& state) { request_only(state, "/heavy"); }

BENCHMARK(BM_TypicalRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetOnlySmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeavyRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargetOnlyHeavy)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
