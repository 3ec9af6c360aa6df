#pragma once
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

#include "core/json.hpp"
#include "records/record.hpp"

namespace vantorix::http {

// What a handler sees of one request.
struct RequestContext {
    const httplib::Request& raw;
    std::map<std::string, std::string> path_params;
    std::optional<std::string> host;    // Host header without the port, as addressed
    std::optional<std::string> client;  // peer address
    std::string api_key;                // set when the route checks the key

    std::optional<std::string> header(const std::string& name) const;
    const std::string& param(const std::string& name) const { return path_params.at(name); }
};

// The body as JSON; a body that is not JSON answers 422 like any invalid record.
Json json_body(const RequestContext& ctx);

// The body read into a record; every rule failure is collected into one ValidationError.
template <class T>
T read_body(const RequestContext& ctx) {
    return records::read_record<T>(json_body(ctx));
}

}  // namespace vantorix::http
