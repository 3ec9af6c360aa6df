// Evaluating a run's assertions against a response body of the maximum kept size (256 KiB), and parsing a
// human assertion text of 20 lines. The patterns are compiled once; the first iteration pays for that.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assertion_inputs.hpp"
#include "assertions/assertion_evaluation.hpp"
#include "assertions/human_query_parser.hpp"

namespace {

using namespace vantorix;

// {"data": {"items": [{"id": 0, "status": "active", "price": 10.5, "tags": [...], "owner": {...}}, ...]}, "meta": ...}
Json large_body() {
    // Items are added until their compact sizes sum to at least 256 KiB; the wrapping object and
    // separators come on top, so the body ends slightly larger.
    Json items = Json::array();
    std::size_t size = 0;
    for (int i = 0; size < 256 * 1024; ++i) {
        Json item = Json::object();
        item["id"] = i;
        // An item is active unless i is divisible by 3, so equals checks can meet both outcomes;
        // item 100 is active because 100 % 3 is 1, while item 0 is archived.
        item["status"] = i % 3 ? "active" : "archived";
        item["price"] = 10.5 + i;
        item["tags"] = Json::array({"a", "b", std::to_string(i)});
        item["owner"] = Json::object({{"name", "user" + std::to_string(i)}, {"email", "u@example.com"}});
        size += compact_json(item).size();
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["data"] = Json::object({{"items", std::move(items)}});
    body["meta"] = Json::object({{"total", 1}, {"request_id", "r-1"}});
    return body;
}

// Mixes status, json_path and multi-line human queries; some reach far into the array, while index
// 9999999 and id -1 lie outside it, so misses are timed as well as hits.
std::vector<AssertionInput> twenty_assertions() {
    return {
        bench::status_equals(200),
        bench::json_path("data.items.0.id", "equals", 0),
        bench::json_path("data.items.100.status", "equals", "active"),
        bench::json_path("request_id", "equals", "r-1"),  // shorthand: searched through the whole body
        bench::json_path("total", "exists"),
        bench::json_path("data.items", "not_empty"),
        bench::json_path("data.items.5.tags", "contains", "b"),
        bench::json_path("data.items.9999999.id", "not_exists"),
        bench::json_path("meta", "not_empty"),
        bench::json_path("data.items.3.owner.email", "contains", "@"),
        bench::human("найди item где id=500\nпроверь что status равен active\nпроверь что price существует"),
        bench::human("find item where id=\"1500\"\ncheck that owner.name equals user1500"),
        bench::human("assert response 200\nassert response is json\nassert request is successful"),
        bench::human("assert there is item with id=1999"),
        bench::human("assert request finished faster than 2 seconds"),
        bench::human("проверь что ответ не пустой"),
        bench::human("check that total equals 1"),
        bench::human("find item where id=-1\ncheck that status equals active"),
        bench::human("assert meta exists"),
        bench::json_path("data.items.7.price", "not_equals", 0),
    };
}

void BM_Evaluate20AssertionsOn256KiBBody(benchmark::State& state) {
    // Body and inputs are built before the loop, so only evaluation is timed, and every iteration
    // reuses the same parsed Json.
    const Json body = large_body();
    const std::vector<AssertionInput> assertions = twenty_assertions();
    for (auto _ : state) {
        std::vector<AssertionResult> results = evaluate_assertions(200, body, assertions, 120);
        // Keeps the results observable so the evaluation cannot be dropped as dead code.
        benchmark::DoNotOptimize(results);
    }
    // The label is computed after the loop, so serializing the body for its byte count is not
    // timed.
    state.SetLabel(std::to_string(compact_json(body).size()) + " bytes");
}
BENCHMARK(BM_Evaluate20AssertionsOn256KiBBody)->Unit(benchmark::kMillisecond);

void BM_ParseTwentyLineHumanText(benchmark::State& state) {
    std::string text = "найди item где id=1\n";
    const char* lines[] = {"проверь что status равен active", "проверь что price существует",
                           "проверь что tags содержит \"a\"", "check that request succeeded",
                           "проверь что owner.name не пустой", "assert request finished faster than 1.5 seconds",
                           "проверь что в логах нет ошибок", "проверь что upstream не вернул 500",
                           "проверь что deleted не существует", "assert pod ready"};
    // Adds 19 check lines to the one find line, taking lines[i % 10] for i = 0..18, so the ten
    // lines cycle twice except the last, giving 20 lines in all.
    for (int i = 0; i < 19; ++i) text += std::string(lines[i % 10]) + "\n";
    for (auto _ : state) {
        // Every iteration parses the same prebuilt text; building it stays outside the timed loop.
        ParsedHumanQuery parsed = parse_human_query(text);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ParseTwentyLineHumanText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
