// Parsing a pasted curl command of the maximum size (10000 characters) and building the request records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "request/curl_parser.hpp"
#include "request/preflight.hpp"

namespace {

using namespace vantorix;

// A browser-style copy: continuation lines, many headers, a JSON body, padded to exactly 10000 characters.
std::string large_command() {
    // Starts with the URL and method on continuation lines ending in backslash-newline.
    std::string cmd = "curl 'https://api.example.com/v1/orders?page=2&sort=desc' \\\n  -X POST \\\n";
    // Sixty extra headers come before the authorization and content-type ones.
    for (int i = 0; i < 60; ++i)
        cmd += "  -H 'X-Header-" + std::to_string(i) + ": value-" + std::to_string(i) + "-with some text' \\\n";
    cmd += "  -H 'Authorization: Bearer abc.def.ghi' \\\n  -H 'Content-Type: application/json' \\\n  --data-raw '{\"items\": [";
    std::string items;
    // Items are appended while command plus items stays under 9900 characters; the last item may
    // cross that mark.
    for (int i = 0; cmd.size() + items.size() < 9900; ++i)
        items += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(i) + ", \"email\": \"user" + std::to_string(i) +
                 "@example.com\", \"token\": \"t" + std::to_string(i) + "\"}";
    cmd += items + "], \"note\": \"";
    while (cmd.size() < 10000 - 3) cmd += 'x';
    cmd += "\"}'";
    return cmd;
}

void BM_ParseCurlAndBuildRecords(benchmark::State& state) {
    const std::string command = large_command();
    for (auto _ : state) {
        ParsedRequest parsed = parse_curl(command);
        // Ids are injected before the records are built, since build_request_result takes them as
        // input.
        RequestIds ids = CorrelationService{}.inject_headers(parsed);
        RequestResult request = build_request_result(parsed, ids);
        benchmark::DoNotOptimize(request);
    }
    // Reports the command length, so a change to the builder shows up in its size.
    state.counters["chars"] = static_cast<double>(command.size());
}
BENCHMARK(BM_ParseCurlAndBuildRecords)->Unit(benchmark::kMicrosecond);

void BM_SplitShellWords(benchmark::State& state) {
    // Normalization happens once before the loop, so only word splitting is timed.
    const std::string line = normalize_curl_command(large_command());
    for (auto _ : state) benchmark::DoNotOptimize(split_shell_words(line));
}
BENCHMARK(BM_SplitShellWords)->Unit(benchmark::kMicrosecond);

void BM_Normalize(benchmark::State& state) {
    const std::string command = large_command();
    for (auto _ : state) benchmark::DoNotOptimize(normalize_curl_command(command));
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMicrosecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::string command = large_command();
    for (auto _ : state) benchmark::DoNotOptimize(parse_curl(command));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The parser logs two lines per command; keep them out of the report (the writes are still timed).
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    // Initialize reads and removes the benchmark flags from argc and argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
