// Overhead of one run without the target's and kubectl's time: the target is an in-process server
// answering a prepared body (uncompressed, so its own work stays out of the figure), and the pod logs
// come from a canned collection.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "assertion_inputs.hpp"
#include "heavy_collection.hpp"
#include "run/run_pipeline.hpp"

using namespace vantorix;

namespace {

using bench::human;
using bench::json_path;
using bench::status_equals;

// Writes the JSON text directly as a string; items stop once it reaches 256 KiB minus 200, leaving
// room for the last item and the closing tail.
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
    // The heavy answer is built once per server and served from memory on each request.
    std::string heavy = heavy_body();
    Target() {
        // TCP_NODELAY sends small answers at once instead of waiting to coalesce packets.
        server.set_tcp_nodelay(true);
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"id": 7, "status": "active", "items": [1, 2, 3], "owner": {"name": "Ann"}})",
                            "application/json");
        });
        // Captures this to reach heavy, so the Target must outlive the server thread, which the
        // destructor ensures by joining.
        server.Get("/heavy", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(heavy, "application/json");
        });
        // Binding to a free loopback port before listening makes the port known before the
        // listener thread starts.
        port = server.bind_to_any_port("127.0.0.1");
        // The constructor then waits until the listener reports running, so the first benchmark
        // request does not hit a closed port.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Target() {
        // stop makes listen_after_bind return so that join can finish.
        server.stop();
        thread.join();
    }
};

Target& target() {
    // One server per process, started on first use and shut down at static destruction.
    static Target t;
    return t;
}

RunServices services() {
    // The log service ignores its config and ids and returns a copy of one heavy collection, built
    // on the first call.
    RunServices s{CorrelationService{}, kube::KubernetesLogsService([](const KubernetesLogsConfig&, const std::vector<std::string>&) {
                      static const MultiPodLogsResult canned = bench::heavy_collection("vantorix-0123456789abcdef0123456789abcdef");
                      return canned;
                  }),
                  ReportService{}, RunnerOptions{}};
    // Set because the target listens on 127.0.0.1.
    s.runner.allow_private_targets = true;
    return s;
}

RunRequest typical_request() {
    RunRequest r;
    // Calling target() here starts the server if no benchmark has done so yet.
    r.curl = "curl http://127.0.0.1:" + std::to_string(target().port) + "/small -H 'Authorization: Bearer t' -H 'Accept-Encoding: identity'";
    r.assertions = {status_equals(200), json_path("status", "equals", "active"), json_path("items", "not_empty"),
                    json_path("owner.name", "exists"), human("assert response is json")};
    return r;
}

RunRequest heavy_request() {
    RunRequest r;
    r.curl = "curl http://127.0.0.1:" + std::to_string(target().port) + "/heavy -H 'Authorization: Bearer t' -H 'Accept-Encoding: identity'";
    // Twenty assertions cycle through four kinds, five of each.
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
    // Enabling Kubernetes logs with one selector makes the run call the canned log service.
    k.selectors = std::vector<std::string>{"app=svc-0"};
    r.kubernetes = k;
    return r;
}

void run_bench(benchmark::State& state, const RunRequest& request) {
    // Services are built once, outside the timed loop; each iteration executes the whole run.
    const RunServices s = services();
    const RunOrigin origin{"127.0.0.1", "127.0.0.1"};
    for (auto _ : state) benchmark::DoNotOptimize(_execute_run_request(request, origin, s));
}

// The bare exchange with the target, to subtract from the runs above.
void request_only(benchmark::State& state, const char* path) {
    // A plain GET with no assertions or logs, sent through run_request with the same
    // private-target permission.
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
