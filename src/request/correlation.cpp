/*
 * Creates request and correlation ids and writes them as headers on a parsed request.
 * CorrelationService only forwards to the free functions and holds no state.
 */
#include "request/correlation.hpp"

#include "core/ids.hpp"

namespace vantorix {

namespace {

const std::string* non_empty(const std::optional<std::string>& value) {
    // An empty string is treated the same as an absent one: both give nullptr.
    return value && !value->empty() ? &*value : nullptr;
}

}  // namespace

std::string generate_vantorix_request_id() { return "vantorix-" + new_uuid_hex(); }

RequestIds inject_correlation_headers(ParsedRequest& request, const std::optional<std::string>& request_id,
                                      const std::optional<std::string>& correlation_id) {
    RequestIds ids;
    ids.request_id = non_empty(request_id) ? *request_id : generate_vantorix_request_id();
    // With neither id given, one generated id goes into both headers.
    ids.correlation_id = non_empty(correlation_id) ? *correlation_id : ids.request_id;
    // The returned ids are exactly the values written to the headers.
    set_header(request.headers, REQUEST_ID_HEADER, ids.request_id);
    set_header(request.headers, CORRELATION_ID_HEADER, ids.correlation_id);
    return ids;
}

RequestIds CorrelationService::create_request_ids() const {
    const std::string id = generate_vantorix_request_id();
    // The same new id fills both fields; no request is touched.
    return {id, id};
}

RequestIds CorrelationService::inject_headers(ParsedRequest& request, const std::optional<std::string>& request_id,
                                              const std::optional<std::string>& correlation_id) const {
    return inject_correlation_headers(request, request_id, correlation_id);
}

}  // namespace vantorix
