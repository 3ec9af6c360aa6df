// Building both report variants (plain and masked) for a heavy run: a 256 KiB JSON answer, 20 check
// results, 30 pods x 300 log lines and a 10 KiB generated test.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "heavy_collection.hpp"
#include "kube/relevant_logs.hpp"
#include "report/developer_summary.hpp"
#include "report/findings.hpp"
#include "report/markdown_report.hpp"
#include "report/plain_text_report.hpp"
#include "report/report_builder.hpp"
#include "report/secret_redaction.hpp"
#include "security/masking.hpp"

namespace {

using namespace vantorix;

// Serves as request id, correlation id and the id in the heavy log collection, so the canned logs
// contain lines carrying the request's own id.
const std::string ID = "vantorix-0123456789abcdef0123456789abcdef";

Json heavy_body() {
    Json items = Json::array();
    std::size_t size = 0;
    // Items are added until their compact sizes sum to 256 KiB; each has email and token fields
    // alongside plain text and numbers.
    for (int i = 0; size < 256 * 1024; ++i) {
        Json item = Json::object();
        item["id"] = i;
        item["email"] = "user" + std::to_string(i) + "@example.com";
        item["token"] = "tok-" + std::to_string(i * 7919);
        item["note"] = "order line " + std::to_string(i) + " with some descriptive text";
        item["amount"] = i * 1.25;
        size += compact_json(item).size();
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["status"] = "ok";
    body["items"] = std::move(items);
    return body;
}

// Fills every part of a report input: request and response with plain and masked copies, 20
// assertion results, the timeline and the heavy log collection.
ReportInput heavy_input() {
    ReportInput input;
    input.scenario_name = "Heavy orders run";
    input.environment = "load";
    input.curl = "curl -X POST https://shop.example.com/api/orders -H 'Authorization: Bearer heavy-secret-token'";
    input.run_id = "0123456789abcdef0123456789abcdef";
    input.created_at = "2026-12-15T06:00:00+00:00";
    input.status = "failed";
    input.timeline = {{"request_executed", "passed", "Request executed", 120}, {"assertions_evaluated", "failed", "5 of 20 assertions failed", std::nullopt}};
    input.request.method = "POST";
    input.request.url = "https://shop.example.com/api/orders?page=1";
    input.request.headers = {{"Authorization", "Bearer heavy-secret-token"}, {"Content-Type", "application/json"}, {"X-Request-ID", ID}};
    input.request.body = heavy_body();
    // Masked headers keep each name and replace the value with MASK_TEXT only where
    // _is_sensitive_key accepts the name.
    for (const auto& [name, value] : input.request.headers)
        input.request.headers_masked.emplace_back(name, _is_sensitive_key(name) ? Json(std::string(MASK_TEXT)) : value);
    input.request.body_masked = mask_sensitive_data(input.request.body);
    input.request.request_id = ID;
    input.request.correlation_id = ID;
    input.response.status_code = 200;
    // The response gets its own body, equal to the request's, and masks it separately.
    input.response.body = heavy_body();
    input.response.body_masked = mask_sensitive_data(input.response.body);
    input.response.duration_ms = 120;
    // i % 4 == 0 fails results 0, 4, 8, 12 and 16, five of twenty, consistent with the summary and
    // timeline text.
    for (int i = 0; i < 20; ++i) {
        AssertionResult r;
        r.status = i % 4 == 0 ? "failed" : "passed";
        r.type = "json_path";
        r.path = "items." + std::to_string(i) + ".email";
        r.operator_ = "equals";
        r.expected = "someone" + std::to_string(i) + "@example.com";
        r.actual = "user" + std::to_string(i) + "@example.com";
        // The message is composed from the stored strings; for i = 4 it names items.4.email,
        // expected someone4 and got user4.
        r.message = "Expected " + *r.path + " equals " + r.expected.get<std::string>() + ", but got " + r.actual.get<std::string>();
        input.assertions.push_back(std::move(r));
    }
    input.summary = "Request completed with HTTP 200, but 5 assertions failed.";
    input.kubernetes_logs = bench::heavy_collection(ID);
    input.request_id = ID;
    input.correlation_id = ID;
    return input;
}

std::string pytest_text() {
    // Repeats one assertion line until the text reaches 10 KiB, so it ends just over 10240 bytes.
    std::string code = "import requests\n\n\ndef test_heavy_orders():\n";
    while (code.size() < 10 * 1024) code += "    assert response.json()[\"items\"][0][\"email\"] == \"user0@example.com\"\n";
    return code;
}

void BM_BothReportVariants(benchmark::State& state) {
    // Built once outside the loop; masked is a copy differing only in its flag, so both builds see
    // identical data.
    ReportInput plain = heavy_input();
    ReportInput masked = plain;
    masked.mask_sensitive_data = true;
    const std::string code = pytest_text();
    // One service instance handles both builds in every iteration.
    const ReportService service;
    for (auto _ : state) {
        InvestigationReport a = service.build(plain, code);
        InvestigationReport b = service.build(masked, code);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_BothReportVariants)->Unit(benchmark::kMillisecond);

void BM_PlainVariant(benchmark::State& state) {
    const ReportInput plain = heavy_input();
    const std::string code = pytest_text();
    // Calls the free function directly, without a ReportService.
    for (auto _ : state) benchmark::DoNotOptimize(build_investigation_report(plain, code));
}
BENCHMARK(BM_PlainVariant)->Unit(benchmark::kMillisecond);

void BM_MaskedVariant(benchmark::State& state) {
    ReportInput masked = heavy_input();
    masked.mask_sensitive_data = true;
    const std::string code = pytest_text();
    for (auto _ : state) benchmark::DoNotOptimize(build_investigation_report(masked, code));
}
BENCHMARK(BM_MaskedVariant)->Unit(benchmark::kMillisecond);

// Where the time of one variant goes.
void BM_Findings(benchmark::State& state) {
    // heavy_input always sets kubernetes_logs, so dereferencing the optional below is valid.
    const ReportInput input = heavy_input();
    for (auto _ : state)
        benchmark::DoNotOptimize(build_findings(input.assertions, input.response, &*input.kubernetes_logs, input.timeline));
}
BENCHMARK(BM_Findings)->Unit(benchmark::kMillisecond);

void BM_RelevantLogs(benchmark::State& state) {
    const ReportInput input = heavy_input();
    // Passes the optional itself, whereas build_findings takes a pointer.
    for (auto _ : state) benchmark::DoNotOptimize(kube::extract_relevant_logs(input.kubernetes_logs));
}
BENCHMARK(BM_RelevantLogs)->Unit(benchmark::kMillisecond);

void BM_FullMarkdown(benchmark::State& state) {
    const ReportInput input = heavy_input();
    // Uses the same empty extra arguments and short fixed text as the plain-text and summary
    // benchmarks, so their timings compare.
    for (auto _ : state) benchmark::DoNotOptimize(render_full_markdown(input, {}, {}, "comment", "code"));
}
BENCHMARK(BM_FullMarkdown)->Unit(benchmark::kMillisecond);

void BM_PlainText(benchmark::State& state) {
    const ReportInput input = heavy_input();
    for (auto _ : state) benchmark::DoNotOptimize(render_plain_text_report(input, {}, {}, "comment"));
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond);

void BM_DeveloperSummary(benchmark::State& state) {
    const ReportInput input = heavy_input();
    for (auto _ : state) benchmark::DoNotOptimize(render_developer_summary(input, {}, {}, "comment"));
}
BENCHMARK(BM_DeveloperSummary)->Unit(benchmark::kMillisecond);

void BM_ShareableInput(benchmark::State& state) {
    ReportInput input = heavy_input();
    // Masking is switched on before the loop, as in the masked variant.
    input.mask_sensitive_data = true;
    for (auto _ : state) {
        // The redactor is constructed inside the loop, so its setup over the whole input is timed
        // together with _shareable_input.
        const SecretRedactor redactor(input);
        benchmark::DoNotOptimize(_shareable_input(input, redactor));
    }
}
BENCHMARK(BM_ShareableInput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
