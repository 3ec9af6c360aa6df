/*
 * Implements the validation exception's summary text and 422 detail list, and the message for a
 * failed literal choice.
 */
#include "records/record.hpp"

namespace vantorix::records {

ValidationError::ValidationError(std::vector<FieldError> errors) : errors_(std::move(errors)) {
    // what() reports the first error's message, or a generic text when the list is empty.
    summary_ = errors_.empty() ? "invalid record" : errors_.front().msg;
}

Json ValidationError::detail() const {
    Json out = Json::array();
    for (const FieldError& e : errors_) {
        Json item = Json::object();
        item["type"] = e.type;
        item["loc"] = e.loc;
        item["msg"] = e.msg;
        item["input"] = e.input;
        out.push_back(std::move(item));
    }
    return out;
}

RuleError literal_error(std::initializer_list<const char*> choices) {
    std::vector<std::string> quoted;
    // For choices a, b, c the message reads "Input should be 'a', 'b' or 'c'"; a single choice
    // gets no separator.
    for (const char* c : choices) quoted.push_back("'" + std::string(c) + "'");
    std::string msg = "Input should be ";
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (i > 0) msg += (i + 1 == quoted.size()) ? " or " : ", ";
        msg += quoted[i];
    }
    return RuleError{msg, "literal_error"};
}

}  // namespace vantorix::records
