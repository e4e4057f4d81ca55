// TCP over Winsock 1.1 for the mail client: a dotted address or a host
// name, a connect and every receive bounded by the time-out.
#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "platform/os.h"

namespace os {

namespace {

// Runs WSAStartup once per process; when it fails, started stays false and the next connect tries
// again.
void start_winsock() {
    static bool started = false;
    if (started) return;
    WSADATA data;
    started = WSAStartup(0x0101, &data) == 0;
}

// The IPv4 address of `server`; false when it has none.
bool resolve(const char* server, in_addr* address) {
    unsigned long dotted = inet_addr(server);
    if (dotted != INADDR_NONE) {
        address->s_addr = dotted;
        return true;
    }
    const hostent* found = gethostbyname(server);
    // Only an IPv4 answer is used, and only its first address.
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_addr_list[0] == nullptr)
        return false;
    memcpy(&address->s_addr, found->h_addr_list[0], sizeof address->s_addr);
    return true;
}

// Waits until the socket can be written (`for_write`) or read, within
// `timeout_seconds`.
bool wait_for(SOCKET s, bool for_write, int timeout_seconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval limit{timeout_seconds, 0};
    // Winsock ignores select's first argument; for a pending connect, success shows in the write
    // set and failure in `failed`, and only the write set makes this true.
    int ready = for_write ? select(0, nullptr, &set, &failed, &limit)
                          : select(0, &set, nullptr, nullptr, &limit);
    return ready > 0 && FD_ISSET(s, &set);
}

bool connect_within(SOCKET s, const sockaddr_in& peer, int timeout_seconds) {
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) return false;
    int done = connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    // A non-blocking connect normally returns WSAEWOULDBLOCK; it counts as done only when the
    // socket turns writable within the time-out.
    if (done != 0 && WSAGetLastError() == WSAEWOULDBLOCK && wait_for(s, true, timeout_seconds))
        done = 0;
    u_long blocking = 0;
    // Back to blocking for send and recv; receives are bounded by wait_for instead.
    return done == 0 && ioctlsocket(s, FIONBIO, &blocking) == 0;
}

}  // namespace

int tcp_connect(const char* server, int port, int timeout_seconds,
                host::TcpConnection* connection) {
    // Set first so tcp_close after a failed connect closes nothing.
    connection->handle = -1;
    start_winsock();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<u_short>(port));
    if (!resolve(server, &peer.sin_addr)) return 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return 0;
    if (!connect_within(s, peer, timeout_seconds)) {
        closesocket(s);
        return 0;
    }
    connection->handle = static_cast<intptr_t>(s);
    return 1;
}

int tcp_send(host::TcpConnection* connection, const char* data, size_t size, int) {
    SOCKET s = static_cast<SOCKET>(connection->handle);
    while (size > 0) {
        // At most 65536 bytes per call so the length fits send's int; a short send just moves on
        // by what was sent.
        int chunk = size > 65536 ? 65536 : static_cast<int>(size);
        int sent = send(s, data, chunk, 0);
        if (sent <= 0) return 0;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return 1;
}

int tcp_receive(host::TcpConnection* connection, char* buffer, size_t room, size_t* received,
                int timeout_seconds) {
    SOCKET s = static_cast<SOCKET>(connection->handle);
    *received = 0;
    if (!wait_for(s, false, timeout_seconds)) return host::kTcpFailed;
    // The same cap fits recv's int length; recv returns 0 when the peer has shut the connection
    // down.
    int got = recv(s, buffer, room > 65536 ? 65536 : static_cast<int>(room), 0);
    if (got < 0) return host::kTcpFailed;
    if (got == 0) return host::kTcpClosed;
    *received = static_cast<size_t>(got);
    return host::kTcpReceived;
}

void tcp_close(host::TcpConnection* connection) {
    // The handle is set to -1 afterwards, so a second close does nothing.
    if (connection->handle >= 0) closesocket(static_cast<SOCKET>(connection->handle));
    connection->handle = -1;
}

}  // namespace os
