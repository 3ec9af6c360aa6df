#pragma once
#include <string>
#include <utility>
#include <vector>

#include "run/run_records.hpp"

// The zip archive that packs one run for a ticket: reports, response body, pod logs, test, raw JSON.
namespace vantorix {

inline constexpr const char* BUNDLE_FILE_NAME = "vantorix-investigation-bundle.zip";

struct ExportBundleRequest {
    RunResponse run_response;
    bool include_response_body = true;
    bool include_logs = true;
    bool include_pytest = true;
    bool include_raw_json = true;

    template <class V>
    void fields(V& v) {
        v("run_response", run_response, records::required);
        v("include_response_body", include_response_body);
        v("include_logs", include_logs);
        v("include_pytest", include_pytest);
        v("include_raw_json", include_raw_json);
    }
};

// The entries in archive order, leaving out those whose condition does not hold.
std::vector<std::pair<std::string, std::string>> bundle_entries(const ExportBundleRequest& request);

// The archive bytes: every entry Deflate-compressed, dated now (local time), owner read/write only.
std::string build_zip(const std::vector<std::pair<std::string, std::string>>& entries);

std::string export_bundle(const ExportBundleRequest& request);

}  // namespace vantorix
