/*
 * Produces a random version-4 UUID as 32 lowercase hex digits, reading bytes from getrandom until
 * all 16 are filled.
 */
#include "core/ids.hpp"

#include <sys/random.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace vantorix {

std::string new_uuid_hex() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    // getrandom may return fewer bytes than were asked for, so the loop keeps filling until all 16
    // are in.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) throw std::runtime_error("no random source available");
        got += static_cast<std::size_t>(n);
    }
    // Sets the version nibble to 4 and the top two variant bits to 10.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string out;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

}  // namespace vantorix
