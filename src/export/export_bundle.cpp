/*
 * Packs one run into an in-memory zip archive. bundle_entries chooses the entry names and texts
 * from the run and the request's flags; build_zip writes them through libzip into a buffer source
 * and reads the finished bytes back. Entry sources point into the entry strings without copying
 * them, so the vector must stay alive until zip_close has finished.
 */
#include "export/export_bundle.hpp"

#include <zip.h>

#include <ctime>
#include <memory>
#include <stdexcept>

#include "core/json.hpp"
#include "run/run_texts.hpp"

namespace vantorix {

namespace {

// Drops one reference to a libzip source; build_zip uses it for the buffer that backs the archive.
struct ZipSourceDeleter {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceDeleter>;

// Discards an archive that was not closed (on an error path).
struct ZipArchiveDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDeleter>;

// A null error pointer is reported as "unknown error".
[[noreturn]] void zip_failure(const std::string& what, zip_error_t* error) {
    throw std::runtime_error("zip: " + what + ": " + (error ? zip_error_strerror(error) : "unknown error"));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> bundle_entries(const ExportBundleRequest& request) {
    const RunResponse& run = request.run_response;
    const InvestigationReport& report = run.investigation_report;
    // The five report texts are always added, even when empty; every later entry depends on a
    // request flag and on the data being present.
    std::vector<std::pair<std::string, std::string>> entries{
        {"scenario_verification_report.md", report.full_markdown},
        {"scenario_verification_report.html", report.html_report},
        {"scenario_verification_report.txt", report.plain_text},
        {"jira_comment.txt", report.jira_comment},
        {"developer_summary.txt", report.developer_summary},
    };
    const Json& body = run.response.body;
    if (request.include_response_body && !body.is_null())
        entries.emplace_back("response.json", body.is_string() ? body.get<std::string>() : pretty_json(body));
    // The logs text and the timeline are checked separately, so either one can appear without the
    // other.
    if (request.include_logs && run.kubernetes_logs) {
        const std::string text = _build_kubernetes_logs_text(run.kubernetes_logs);
        if (!text.empty()) entries.emplace_back("kubernetes_logs.txt", text);
        if (!run.kubernetes_logs->unified_timeline.empty())
            entries.emplace_back("unified_timeline.json",
                                 pretty_json(records::write_record(run.kubernetes_logs->unified_timeline)));
    }
    if (request.include_pytest && !run.pytest_code.empty()) entries.emplace_back("generated_test.py", run.pytest_code);
    if (request.include_raw_json) entries.emplace_back("raw_run_response.json", pretty_json(records::write_record(run)));
    return entries;
}

std::string build_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // Starts from an empty buffer source, and ZIP_TRUNCATE makes the archive begin empty inside
    // it.
    ZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) zip_failure("buffer", &error);
    ZipArchive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) zip_failure("open", &error);
    zip_source_keep(buffer.get());  // the archive releases its reference on close; the bytes are read after

    const std::time_t now = std::time(nullptr);
    for (const auto& [name, content] : entries) {
        // libzip copies nothing here: the entry reads from `content`, which outlives zip_close.
        zip_source_t* data = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (!data) zip_failure("entry " + name, zip_get_error(archive.get()));
        const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // The archive has not taken ownership of a source it failed to add, so it is freed here
        // before throwing.
        if (index < 0) {
            zip_source_free(data);
            zip_failure("add " + name, zip_get_error(archive.get()));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // Each entry gets one shared timestamp. The Unix mode 0100600 (a regular file, owner
        // read/write) goes in the high 16 bits of the external attributes.
        if (zip_set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 0) < 0 ||
            zip_file_set_mtime(archive.get(), i, now, 0) < 0 ||
            zip_file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_UNIX, (0100600u) << 16) < 0)
            zip_failure("attributes of " + name, zip_get_error(archive.get()));
    }
    // zip_close writes the archive into the buffer. If it fails, the unique_ptr still holds the
    // archive and discards it while the exception unwinds.
    if (zip_close(archive.get()) < 0) zip_failure("close", zip_get_error(archive.get()));
    archive.release();  // closed: nothing left to discard

    // The buffer is reopened and read in 64 KiB chunks; a negative read count ends the loop and is
    // reported after the source is closed.
    if (zip_source_open(buffer.get()) < 0) zip_failure("read", zip_source_error(buffer.get()));
    std::string bytes;
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer.get(), chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    zip_source_close(buffer.get());
    if (n < 0) zip_failure("read", zip_source_error(buffer.get()));
    return bytes;
}

std::string export_bundle(const ExportBundleRequest& request) { return build_zip(bundle_entries(request)); }

}  // namespace vantorix
