#pragma once
#include <string>
#include <string_view>

namespace vantorix {

// Every bilingual text is chosen here: Russian only for "ru", English for any other language.
inline std::string t(std::string_view language, std::string_view en, std::string_view ru) {
    return std::string(language == "ru" ? ru : en);
}

}  // namespace vantorix
