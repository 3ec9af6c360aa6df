// Parsing and ordering about 2 MiB of pod logs (30 pods, mixed timestamp forms) into the timeline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kube/log_collection.hpp"
#include "kube/log_timeline.hpp"

namespace {

using namespace vantorix;

// One pod's log text together with the service and pod names passed to the parser.
struct PodLogs {
    std::string service, pod, logs;
};

// Lines rotate through the four timestamp forms, a line without one, levels and correlated requests.
std::vector<PodLogs> make_logs(std::size_t total_bytes, int pods) {
    // The same id is passed as the correlation id below and occurs in two of the five line forms.
    const std::string id = "vantorix-0123456789abcdef0123456789abcdef";
    std::vector<PodLogs> out;
    for (int p = 0; p < pods; ++p)
        out.push_back({"svc-" + std::to_string(p % 10), "svc-" + std::to_string(p % 10) + "-7c9d8-" + std::to_string(p), ""});
    std::size_t written = 0;
    // The loop stops after the line that reaches total_bytes, so the output slightly exceeds it.
    for (long i = 0; written < total_bytes; ++i) {
        // Multiplying by 7919 and taking the remainder scatters lines across the hour, so they
        // arrive out of order: i = 1 gives second 719, printed 10:11:59, and i = 2 gives 1438,
        // printed 10:23:58.
        const int second = static_cast<int>((i * 7919) % 3600);
        char time[64];
        std::snprintf(time, sizeof time, "2024-05-01T%02d:%02d:%02d", 10 + second / 3600, (second / 60) % 60, second % 60);
        std::string line;
        switch (i % 5) {
            case 0: line = std::string(time) + "Z [INFO] GET /orders/" + std::to_string(i) + " 200 | 12ms"; break;
            case 1: line = "[" + std::string(time) + ".123Z] request " + id + " failed with timeout"; break;
            // Replaces the T at index 10 with a space, giving the date-space-time form.
            case 2: line = std::string(time).replace(10, 1, " ") + " - upstream returned 503 for " + id; break;
            case 3: line = std::string(time) + ".250+0300 [warn] slow response status=200"; break;
            default: line = "plain continuation line without a timestamp number " + std::to_string(i); break;
        }
        line += "\n";
        written += line.size();
        // Lines are dealt round-robin, line i going to pod i % pods.
        out[static_cast<std::size_t>(i % pods)].logs += line;
    }
    return out;
}

void BM_TimelineParseAndSort(benchmark::State& state) {
    const auto logs = make_logs(kube::MAX_TOTAL_LOGS_BYTES, 30);
    const std::vector<std::string> ids{"vantorix-0123456789abcdef0123456789abcdef"};
    std::size_t events = 0;
    for (auto _ : state) {
        // The pool is rebuilt each iteration, so parsing every pod and the sort are both timed.
        std::vector<TimelineLogEvent> pool;
        for (const PodLogs& p : logs) {
            auto parsed = kube::parse_logs_to_events(p.logs, p.service, p.pod, ids);
            std::move(parsed.begin(), parsed.end(), std::back_inserter(pool));
        }
        const auto sorted = kube::_sort_timeline_events(std::move(pool));
        events = sorted.size();
        benchmark::DoNotOptimize(sorted.data());
    }
    state.counters["events"] = static_cast<double>(events);
    // Throughput is reported against the constant limit, not the bytes actually generated.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kube::MAX_TOTAL_LOGS_BYTES));
}
BENCHMARK(BM_TimelineParseAndSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
