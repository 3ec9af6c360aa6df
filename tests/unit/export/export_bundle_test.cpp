/*
 * Checks the export bundle. export_bundle turns an ExportBundleRequest into zip bytes, and unzip
 * reads them back with libzip to compare entry names, order, compression, permissions and
 * contents. sample_request fills every report text, a JSON body, pytest code and one pod of logs
 * with a timeline event, so each optional entry is present by default. The tests then switch flags
 * or data off and check which entries remain after the five fixed reports. bundle_entries exposes
 * the name and content pairs before zipping.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <memory>

#include "export/export_bundle.hpp"

using namespace vantorix;

namespace {

// One archive entry as read back; mode holds the Unix permission bits taken from the external
// attributes.
struct Entry {
    std::string name;
    std::string content;
    zip_uint16_t method = 0;
    zip_uint32_t mode = 0;
};

// Reads every entry back with libzip, in archive order.
std::vector<Entry> unzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source is told not to free the data, so bytes must outlive the archive.
    // ZIP_CHECKCONS makes opening fail on an inconsistent archive, and the EXPECT_NE reports that
    // failure.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr);
    std::vector<Entry> out;
    if (!archive) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // Content is presized from the stat so that zip_fread can fill it in place.
        Entry e{st.name, std::string(st.size, '\0'), st.comp_method, 0};
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
        // The Unix mode sits in the upper 16 bits of the external attributes, and the mask keeps
        // the permission and special bits.
        e.mode = (attributes >> 16) & 07777;
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, e.content.data(), st.size);
        zip_fclose(f);
        out.push_back(std::move(e));
    }
    zip_close(archive);
    return out;
}

// The first test expects every optional entry, so the request's default flags must include all of
// them.
ExportBundleRequest sample_request() {
    ExportBundleRequest r;
    RunResponse& run = r.run_response;
    run.status = "passed";
    run.investigation_report.full_markdown = "# Отчёт";
    run.investigation_report.html_report = "<html></html>";
    run.investigation_report.plain_text = "text";
    run.investigation_report.jira_comment = "jira";
    run.investigation_report.developer_summary = "dev";
    run.response.body = parse_json(R"({"name": "Жора", "n": 1.0})");
    run.pytest_code = "def test_x():\n    pass\n";
    MultiPodLogsResult logs;
    logs.status = "passed";
    PodLogsResult pod;
    pod.status = "passed";
    pod.pod = "api-1";
    pod.logs = "hello";
    logs.logs = {pod};
    TimelineLogEvent ev;
    ev.service = "api";
    ev.pod = "api-1";
    ev.level = "INFO";
    ev.message = "hello";
    ev.raw_line = "hello";
    logs.unified_timeline = {ev};
    run.kubernetes_logs = logs;
    return r;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// The five report files always come first, in this order.
const std::vector<std::string> REPORTS{"scenario_verification_report.md", "scenario_verification_report.html",
                                       "scenario_verification_report.txt", "jira_comment.txt", "developer_summary.txt"};

}  // namespace

TEST(ExportBundle, EveryEntryInOrderDeflatedOwnerOnly) {
    const auto entries = unzip(export_bundle(sample_request()));
    std::vector<std::string> expected = REPORTS;
    for (const char* n : {"response.json", "kubernetes_logs.txt", "unified_timeline.json", "generated_test.py",
                          "raw_run_response.json"})
        expected.emplace_back(n);
    ASSERT_EQ(names(entries), expected);
    for (const auto& e : entries) {
        // Every entry must be deflated and readable only by its owner.
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE) << e.name;
        EXPECT_EQ(e.mode, 0600u) << e.name;
    }
    EXPECT_EQ(entries[0].content, "# Отчёт");
    // response.json holds the body in pretty form, keeping 1.0 and writing the non-ASCII text
    // unescaped.
    EXPECT_EQ(entries[5].content, "{\n  \"name\": \"Жора\",\n  \"n\": 1.0\n}");
    // The pod section starts with a header line naming it and its status in upper case, followed
    // by a blank line and the raw log text.
    EXPECT_EQ(entries[6].content, "Service: api-1 | Pod: api-1 | Status: PASSED\n\nhello");
    const Json raw = parse_json(entries[9].content);
    // The raw run response has 22 top-level fields, with an unset run_id written as null and no
    // trailing newline.
    EXPECT_EQ(raw.size(), 22u);
    EXPECT_TRUE(raw["run_id"].is_null());
    EXPECT_NE(entries[9].content.back(), '\n');
}

TEST(ExportBundle, EntryConditions) {
    struct Case {
        const char* what;
        std::function<void(ExportBundleRequest&)> change;
        std::vector<std::string> extra;  // entries after the five reports
    };
    // Each case starts from the full sample and lists the optional entries that must remain.
    // Switching a flag off drops its entry, and a null body or missing logs drop theirs. A
    // timeline without pod texts still gives unified_timeline.json but no kubernetes_logs.txt.
    // Empty pytest code drops generated_test.py even with its flag on.
    const Case cases[] = {
        {"all flags off", [](ExportBundleRequest& r) {
             r.include_response_body = r.include_logs = r.include_pytest = r.include_raw_json = false;
         }, {}},
        {"null body and no logs", [](ExportBundleRequest& r) {
             r.run_response.response.body = nullptr;
             r.run_response.kubernetes_logs.reset();
             r.include_pytest = r.include_raw_json = false;
         }, {}},
        {"pods without text but a timeline", [](ExportBundleRequest& r) {
             r.run_response.kubernetes_logs->logs.clear();
             r.include_response_body = r.include_pytest = r.include_raw_json = false;
         }, {"unified_timeline.json"}},
        {"no pytest code", [](ExportBundleRequest& r) {
             r.run_response.pytest_code.clear();
             r.include_logs = r.include_raw_json = false;
         }, {"response.json"}},
    };
    for (const auto& c : cases) {
        ExportBundleRequest r = sample_request();
        c.change(r);
        std::vector<std::string> expected = REPORTS;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(names(unzip(export_bundle(r))), expected) << c.what;
    }
}

TEST(ExportBundle, TextBodyIsWrittenUnchanged) {
    ExportBundleRequest r = sample_request();
    // A string body is written as its raw text, not as a JSON string literal.
    r.run_response.response.body = "plain \"text\" body";
    const auto entries = bundle_entries(r);
    EXPECT_EQ(entries[5].first, "response.json");
    EXPECT_EQ(entries[5].second, "plain \"text\" body");
}

TEST(ExportBundle, ACurlFailureAnswerIsNotARunResponse) {
    // The run_response here has the shape of a curl failure answer. Reading it as a request must
    // raise ValidationError rather than build a partial request.
    const Json failure = parse_json(R"({"run_response": {"detail": "Invalid curl command: URL not found", "status": "error",
        "summary": "x", "timeline": [{"step": "curl_parsed", "status": "error", "message": "x", "duration_ms": null}]}})");
    EXPECT_THROW(records::read_record<ExportBundleRequest>(failure), records::ValidationError);
}
