#pragma once

// Fixtures shared by the DOM and SAX wrapper tests: documents that try to reach outside their
// buffer, and a local HTTP port that counts the connections made to it.

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <string>
#include <thread>

namespace xmltest {

#if defined(_WIN32)
using Socket = SOCKET;
using SocketLength = int;
inline int PollSocket(pollfd* p, int timeoutMs) { return WSAPoll(p, 1, timeoutMs); }
inline void CloseSocket(Socket s) { ::closesocket(s); }
// Winsock works only between WSAStartup and WSACleanup.
struct SocketLibrary {
    SocketLibrary() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLibrary() { WSACleanup(); }
};
#else
using Socket = int;
using SocketLength = socklen_t;
inline int PollSocket(pollfd* p, int timeoutMs) { return ::poll(p, 1, timeoutMs); }
inline void CloseSocket(Socket s) { ::close(s); }
struct SocketLibrary {};
#endif

// Listens on 127.0.0.1 at a free port; every connection is counted and closed at once, so a
// parser that did try to fetch fails quickly instead of waiting for an answer.
class ConnectionWatch {
public:
    ConnectionWatch() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        SocketLength length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_socket, POLLIN, 0};
                if (PollSocket(&p, 50) > 0) {
                    const Socket client = ::accept(m_socket, nullptr, nullptr);
                    if (client != static_cast<Socket>(-1)) {
                        ++m_connections;
                        CloseSocket(client);
                    }
                }
            }
        });
    }
    ~ConnectionWatch() {
        m_stop = true;
        m_thread.join();
        CloseSocket(m_socket);
    }
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    std::string Url(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file;
    }
    int Connections() const { return m_connections; }

private:
    SocketLibrary m_library;
    Socket m_socket = static_cast<Socket>(-1);
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Ten levels of ten references each: 10^9 expansions if nothing stops it.
inline std::string EntityBomb() {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        doc += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) doc += "&lol" + std::to_string(level - 1) + ";";
        doc += "\">\n";
    }
    doc += "]>\n<lolz>&lol9;</lolz>";
    return doc;
}

}  // namespace xmltest
