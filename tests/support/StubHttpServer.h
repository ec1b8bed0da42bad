#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_http
{
// A TCP socket bound to a free port of 127.0.0.1, not listening yet; -1 on failure.
inline int boundLoopbackSocket()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}

inline int portOf (int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof (address);
    if (::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return -1;
    return ntohs (address.sin_port);
}

// A minimal HTTP/1.1 server on 127.0.0.1 that serves one connection at a time
// with the reply its handler gives for the request target, and logs the target
// of every request it reads. A held reply waits until release() (or the
// server's end): that is a stalled server.
class StubHttpServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        bool hold = false;
        std::string location = {}; // sent as a Location header when set
        bool sendLength = true;     // otherwise the body ends when the connection closes
    };
    using Handler = std::function<Reply (const std::string& target)>;

    explicit StubHttpServer (Handler h) : handler (std::move (h))
    {
        listenFd = boundLoopbackSocket();
        if (listenFd < 0 || ::listen (listenFd, 8) != 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
            return;
        listenPort = portOf (listenFd);
        worker = std::thread ([this] { serve(); });
    }

    // Gives the same reply to every request.
    explicit StubHttpServer (Reply always) : StubHttpServer ([always] (const std::string&) { return always; }) {}

    ~StubHttpServer()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable())
        {
            const char byte = 0;
            [[maybe_unused]] auto written = ::write (wakePipe[1], &byte, 1);
            worker.join();
        }
        for (int fd : { listenFd, wakePipe[0], wakePipe[1] })
            if (fd >= 0)
                ::close (fd);
    }

    StubHttpServer (const StubHttpServer&) = delete;
    StubHttpServer& operator= (const StubHttpServer&) = delete;

    bool running() const { return worker.joinable() && listenPort > 0; }
    int port() const { return listenPort; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string (listenPort); }

    // Lets every held reply go, now and later.
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
        }
        changed.notify_all();
    }

    // Waits (a generous 20 s at most) until the log holds `count` targets.
    bool waitForRequests (size_t count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (20), [&] { return log.size() >= count; });
    }

    size_t requests()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return log.size();
    }

    // The targets requested so far, in order.
    std::vector<std::string> targets()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return log;
    }

    // The targets requested so far, emptying the log.
    std::vector<std::string> takeTargets()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (log, {});
    }

private:
    // Waits until fd is readable; false when the server is to end.
    bool waitReadable (int fd)
    {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        while (::poll (fds, 2, -1) < 0)
            if (errno != EINTR)
                return false;
        return (fds[1].revents & POLLIN) == 0;
    }

    static void sendAll (int fd, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client gave up: fine
            sent += static_cast<size_t> (n);
        }
    }

    // The request target, "<not http>" for anything that is no HTTP GET,
    // or nothing when the server is to end first.
    std::optional<std::string> readRequest (int fd)
    {
        std::string request;
        while (request.find ("\r\n\r\n") == std::string::npos)
        {
            if (! waitReadable (fd))
                return std::nullopt;
            char buffer[1024];
            const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
            if (n <= 0)
                break;
            request.append (buffer, static_cast<size_t> (n));
            if (request[0] < 'A' || request[0] > 'Z')
                return "<not http>";
        }
        const auto firstSpace = request.find (' ');
        const auto secondSpace = request.find (' ', firstSpace + 1);
        if (request.rfind ("GET ", 0) != 0 || secondSpace == std::string::npos)
            return "<not http>";
        return request.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    }

    void serve()
    {
        while (waitReadable (listenFd))
        {
            const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;

            const auto target = readRequest (client);
            if (! target)
            {
                ::close (client);
                return;
            }

            const Reply reply = handler (*target);
            {
                std::unique_lock<std::mutex> lock (mutex);
                log.push_back (*target);
                changed.notify_all();
                if (reply.hold)
                    changed.wait (lock, [&] { return released || stopping; });
                if (stopping)
                {
                    ::close (client);
                    return;
                }
            }

            std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " Stub\r\nConnection: close\r\n";
            if (! reply.location.empty())
                response += "Location: " + reply.location + "\r\n";
            if (reply.sendLength)
                response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";
            response += "\r\n" + reply.body;
            sendAll (client, response);
            ::close (client);
        }
    }

    Handler handler;
    int listenFd = -1;
    int listenPort = -1;
    int wakePipe[2] = { -1, -1 };
    std::thread worker;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    bool released = false;
    bool stopping = false;
};
} // namespace test_http
