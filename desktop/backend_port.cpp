/*
 * Finds a free TCP port on the backend host by binding a socket to port 0 and asking which port
 * the system assigned. The socket closes on return and the number comes back as text; failures
 * carry the system error message.
 */
#include "backend_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell_config.hpp"

namespace vantorix::desktop {

namespace {

class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    ~SocketHandle() {
        // A negative descriptor, from a failed socket call, is never closed.
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Must be called right after the failing call, before anything else can change errno.
std::string last_error() { return std::strerror(errno); }

}  // namespace

Outcome<std::string> pick_backend_port() {
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
    SocketHandle sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return Outcome<std::string>::failure(PORT_RESERVE_FAILURE + last_error());

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, BACKEND_HOST, &address.sin_addr);
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(sock.get(), 1) != 0) {
        return Outcome<std::string>::failure(PORT_RESERVE_FAILURE + last_error());
    }

    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return Outcome<std::string>::failure(PORT_READ_FAILURE + last_error());
    }
    return Outcome<std::string>::success(std::to_string(ntohs(bound.sin_port)));
}

}  // namespace vantorix::desktop
