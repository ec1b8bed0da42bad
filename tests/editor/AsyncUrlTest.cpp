#include "editor/AsyncUrl.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Generous bound for anything the tests wait for; reaching it is a failure, not a timing.
constexpr auto patience = 20s;

int boundLoopbackSocket()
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

int portOf (int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof (address);
    if (::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return -1;
    return ntohs (address.sin_port);
}

// A loopback port that refuses every connection: bound, never listening, and
// held for the test's life so nobody else takes it.
struct RefusingPort
{
    RefusingPort() : fd (boundLoopbackSocket()), port (fd >= 0 ? portOf (fd) : -1) {}
    ~RefusingPort()
    {
        if (fd >= 0)
            ::close (fd);
    }
    const int fd;
    const int port;
};

// A minimal HTTP/1.1 server on 127.0.0.1 that serves one connection at a time
// from a handler and logs the target of every request it reads. A gated reply
// is held back until release() (or the server's end): that is a stalled server.
class StubServer
{
public:
    struct Reply
    {
        Reply (int s, std::string b, std::string where = {}, bool withLength = true, bool gate = false)
            : status (s), body (std::move (b)), location (std::move (where)), sendLength (withLength), gated (gate)
        {
        }
        int status;
        std::string body;
        std::string location;
        bool sendLength; // otherwise the body ends when the connection closes
        bool gated;
    };
    using Handler = std::function<Reply (std::string const& target)>;

    explicit StubServer (Handler h) : handler (std::move (h))
    {
        listenFd = boundLoopbackSocket();
        if (listenFd < 0 || ::listen (listenFd, 8) != 0 || ::pipe2 (wakePipe, O_CLOEXEC) != 0)
            return;
        listenPort = portOf (listenFd);
        worker = std::thread ([this] { serve(); });
    }

    ~StubServer()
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

    bool running() const { return worker.joinable() && listenPort > 0; }
    int port() const { return listenPort; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string (listenPort); }

    // Lets every gated reply go, now and later.
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            released = true;
        }
        changed.notify_all();
    }

    bool waitForRequests (size_t count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, patience, [&] { return log.size() >= count; });
    }

    std::vector<std::string> takeRequests()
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

    static void sendAll (int fd, std::string const& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const auto n = ::send (fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return; // the client gave up: fine
            sent += (size_t) n;
        }
    }

    // The request target, "<not http>" for anything that is no HTTP request,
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
            request.append (buffer, (size_t) n);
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
                if (reply.gated)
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

// One run of a real message loop on the test thread, which is the message
// thread. JUCE keeps a stopped loop stopped, so each run gets a fresh message
// manager; it must exist before the request starts, because the fetcher tells
// nobody once there is no message loop.
class MessageLoop
{
public:
    // Runs until stop() (from any thread) or, should that never come, until a
    // generous watchdog ends it. Returns false when the watchdog ended it.
    bool run()
    {
        struct Watchdog : juce::Timer
        {
            bool fired = false;
            void timerCallback() override
            {
                fired = true;
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        } watchdog;

        watchdog.startTimer ((int) std::chrono::milliseconds (patience).count());
        juce::MessageManager::getInstance()->runDispatchLoop();
        watchdog.stopTimer();
        return ! watchdog.fired;
    }

    // Runs the loop until everything posted so far has been handled.
    void drain()
    {
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        run();
    }

    static void stop() { juce::MessageManager::getInstance()->stopDispatchLoop(); }

private:
    juce::ScopedJuceInitialiser_GUI juce;
};

struct Call
{
    bool success = false;
    juce::String text; // the body or the status text
    bool messageThreadHeld = false;
    AsyncUrl* source = nullptr;
};

// Records the result and fault calls; by default the first one ends the message loop.
struct Recorder : AsyncUrl::Listener
{
    explicit Recorder (bool stopsLoop = true) : stopsLoop (stopsLoop) {}

    void asyncUrlResult (AsyncUrl* source, juce::String const& body) override { record (source, true, body); }
    void asyncUrlFault (AsyncUrl* source, juce::String const& statusText) override { record (source, false, statusText); }

    void record (AsyncUrl* source, bool success, juce::String const& text)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            calls.push_back ({ success, text, juce::MessageManager::existsAndIsLockedByCurrentThread(), source });
        }
        if (stopsLoop)
            MessageLoop::stop();
    }

    std::vector<Call> taken()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

    const bool stopsLoop;
    std::mutex mutex;
    std::vector<Call> calls;
};

class AsyncUrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A proxy from the environment must not take the loopback requests.
        ::setenv ("NO_PROXY", "*", 1);
        ::setenv ("no_proxy", "*", 1);
    }

    // Fetches u with a fresh message loop and returns every call the listeners got.
    static std::vector<Call> fetch (AsyncUrl& fetcher, juce::URL const& u)
    {
        MessageLoop loop;
        Recorder recorder;
        fetcher.addListener (&recorder);
        fetcher.retrieveFullText (u);
        EXPECT_TRUE (loop.run()) << "no answer for " << u.toString (true);
        EXPECT_TRUE (fetcher.waitForThreadToExit ((int) std::chrono::milliseconds (patience).count()));
        fetcher.removeListener (&recorder);
        return recorder.taken();
    }

    template <typename Stop>
    static std::chrono::milliseconds timed (Stop&& stop)
    {
        const auto start = std::chrono::steady_clock::now();
        stop();
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    }
};

std::string redirectTarget (std::string const& target, int otherPort, std::string const& base, int port)
{
    if (target == "/to-other-host")
        return "http://localhost:" + std::to_string (port) + "/target";
    if (target == "/to-https")
        return "https://127.0.0.1:" + std::to_string (port) + "/target";
    if (target == "/to-other-port")
        return "http://127.0.0.1:" + std::to_string (otherPort) + "/target";
    if (target == "/relative")
        return "/r0";
    if (target.rfind ("/r", 0) == 0 && target != "/r0")
        return base + "/r" + std::to_string (std::stoi (target.substr (2)) - 1);
    return {};
}

TEST_F (AsyncUrlTest, ReportsEachAnswerOnceWithTheMessageThreadHeld)
{
    const RefusingPort otherPort;
    ASSERT_GT (otherPort.port, 0);
    const std::string atCap (AsyncUrl::maxBodyBytes, 'x');
    const std::string overCap (AsyncUrl::maxBodyBytes + 1, 'x');
    const juce::String utf8 = juce::String::fromUTF8 ("1.2.3 \xc3\xbc");
    const juce::String missingPage = "<html>not here, a whole page of text</html>";

    StubServer* self = nullptr;
    StubServer server ([&] (std::string const& target) -> StubServer::Reply
    {
        if (const auto location = redirectTarget (target, otherPort.port, self->base(), self->port()); ! location.empty())
            return { 302, "moved", location };
        if (target == "/api/version.php?p=Sorvane")
            return { 200, "1.2.3" };
        if (target == "/utf8")
            return { 200, "1.2.3 \xc3\xbc" };
        if (target == "/missing")
            return { 404, missingPage.toStdString() };
        if (target == "/broken")
            return { 500, "" };
        if (target == "/empty")
            return { 200, "" };
        if (target == "/at-cap")
            return { 200, atCap };
        if (target == "/over-cap")
            return { 200, overCap };
        if (target == "/over-cap-unsized")
            return { 200, std::string (64 * 1024, 'x'), {}, false };
        if (target == "/r0")
            return { 200, "ok" };
        if (target == "/target")
            return { 200, "target" };
        return { 404, "unknown" };
    });
    self = &server;
    ASSERT_TRUE (server.running());

    struct Case
    {
        const char* what;
        std::string path; // relative to the server
        bool success;
        juce::String text;
        juce::String result; // what the fetcher keeps as the last body
        std::vector<std::string> requests; // what the server must have seen, in order
    };
    const Case cases[] = {
        { "query in the address", "/api/version.php?p=Sorvane", true, "1.2.3", "1.2.3", { "/api/version.php?p=Sorvane" } },
        { "UTF-8 body", "/utf8", true, utf8, utf8, { "/utf8" } },
        { "404 with a page", "/missing", false, "404", missingPage, { "/missing" } },
        { "500 without a body", "/broken", false, "500", "", { "/broken" } },
        { "200 without a body", "/empty", false, "200", "", { "/empty" } },
        { "body of exactly the cap", "/at-cap", true, juce::String (atCap), juce::String (atCap), { "/at-cap" } },
        { "body one byte over the cap", "/over-cap", false, "200", "", { "/over-cap" } },
        { "large body without a length", "/over-cap-unsized", false, "200", "", { "/over-cap-unsized" } },
        { "five redirects", "/r5", true, "ok", "ok", { "/r5", "/r4", "/r3", "/r2", "/r1", "/r0" } },
        { "six redirects", "/r6", false, "302", "", { "/r6", "/r5", "/r4", "/r3", "/r2", "/r1" } },
        { "relative redirect", "/relative", true, "ok", "ok", { "/relative", "/r0" } },
        { "redirect to another host", "/to-other-host", false, "302", "", { "/to-other-host" } },
        { "redirect to another scheme", "/to-https", false, "302", "", { "/to-https" } },
        { "redirect to another port", "/to-other-port", false, "302", "", { "/to-other-port" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AsyncUrl fetcher;
        const auto calls = fetch (fetcher, juce::URL (server.base() + c.path));

        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].success, c.success);
        EXPECT_EQ (calls[0].text, c.text);
        EXPECT_TRUE (calls[0].messageThreadHeld);
        EXPECT_EQ (calls[0].source, &fetcher);
        EXPECT_EQ (fetcher.getResult(), c.result);
        EXPECT_EQ (server.takeRequests(), c.requests);
    }
}

TEST_F (AsyncUrlTest, AFailureAfterASuccessReportsTheFailureNotTheOldBody)
{
    StubServer server ([] (std::string const&) -> StubServer::Reply { return { 200, "1.2.3" }; });
    ASSERT_TRUE (server.running());
    const RefusingPort refusing;
    ASSERT_GT (refusing.port, 0);

    const auto file = juce::File::createTempFile (".txt");
    ASSERT_TRUE (file.replaceWithText ("1.2.3"));

    AsyncUrl fetcher;
    auto calls = fetch (fetcher, juce::URL (server.base() + "/version"));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0].success);
    EXPECT_EQ (fetcher.getStatusCode(), 200);

    // No HTTP status arrives from a refused connection, nor from a scheme the
    // fetcher does not speak.
    for (const auto& u : { juce::URL ("http://127.0.0.1:" + juce::String (refusing.port) + "/version"), juce::URL (file) })
    {
        SCOPED_TRACE (u.toString (false));
        calls = fetch (fetcher, u);
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_FALSE (calls[0].success);
        EXPECT_EQ (calls[0].text, "0");
        EXPECT_EQ (fetcher.getStatusCode(), 0);
        EXPECT_EQ (fetcher.getResult(), juce::String());
    }
    file.deleteFile();
}

TEST_F (AsyncUrlTest, ASecondRequestWhileOneRunsIsDropped)
{
    StubServer server ([] (std::string const& target) -> StubServer::Reply
                       { return { 200, "answer to " + target, {}, true, target == "/first" }; });
    ASSERT_TRUE (server.running());

    MessageLoop loop;
    Recorder recorder;
    AsyncUrl fetcher;
    fetcher.addListener (&recorder);

    fetcher.retrieveFullText (juce::URL (server.base() + "/first"));
    ASSERT_TRUE (server.waitForRequests (1));
    fetcher.retrieveFullText (juce::URL (server.base() + "/second"));
    EXPECT_EQ (fetcher.getUrl().toString (true), juce::String (server.base() + "/first"));

    server.release();
    ASSERT_TRUE (loop.run());
    ASSERT_TRUE (fetcher.waitForThreadToExit (20000));

    // The thread has ended, so no later call can come.
    const auto calls = recorder.taken();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0].success);
    EXPECT_EQ (calls[0].text, "answer to /first");
    EXPECT_EQ (server.takeRequests(), std::vector<std::string> { "/first" });
}

TEST_F (AsyncUrlTest, StoppingCancelsAStalledRequestAtOnceAndSilently)
{
    StubServer server ([] (std::string const& target) -> StubServer::Reply
                       { return { 200, "answer to " + target, {}, true, target == "/stall" }; });
    ASSERT_TRUE (server.running());
    AsyncUrl fetcher;

    {
        MessageLoop loop;
        Recorder recorder (false);
        fetcher.addListener (&recorder);

        fetcher.retrieveFullText (juce::URL (server.base() + "/stall"));
        ASSERT_TRUE (server.waitForRequests (1));

        bool stopped = false;
        const auto took = timed ([&] { stopped = fetcher.stopThread (5000); });
        EXPECT_TRUE (stopped);
        EXPECT_LT (took, 1000ms);
        EXPECT_FALSE (fetcher.isThreadRunning());

        // The late answer finds nobody listening.
        server.release();
        loop.drain();
        EXPECT_TRUE (recorder.taken().empty());
        fetcher.removeListener (&recorder);
    }

    // The fetcher is usable again after a cancel.
    server.takeRequests();
    const auto calls = fetch (fetcher, juce::URL (server.base() + "/next"));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].text, "answer to /next");
}

TEST_F (AsyncUrlTest, StoppingWhileWaitingForTheMessageThreadNeitherBlocksNorCalls)
{
    StubServer server ([] (std::string const&) -> StubServer::Reply { return { 200, "1.2.3" }; });
    ASSERT_TRUE (server.running());

    // The loop does not run while the answer arrives, so the fetcher ends up
    // waiting for the message-manager lock when the stop comes from this thread.
    MessageLoop loop;
    Recorder recorder (false);
    AsyncUrl fetcher;
    fetcher.addListener (&recorder);
    fetcher.retrieveFullText (juce::URL (server.base() + "/version"));

    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fetcher.getStatusCode() != 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ (fetcher.getStatusCode(), 200);

    bool stopped = false;
    const auto took = timed ([&] { stopped = fetcher.stopThread (5000); });
    EXPECT_TRUE (stopped);
    EXPECT_LT (took, 1000ms);

    loop.drain();
    EXPECT_TRUE (recorder.taken().empty());
    fetcher.removeListener (&recorder);
}

TEST_F (AsyncUrlTest, DeletingABusyFetcherCancelsItsRequest)
{
    StubServer server ([] (std::string const&) -> StubServer::Reply { return { 200, "late", {}, true, true }; });
    ASSERT_TRUE (server.running());

    MessageLoop loop;
    Recorder recorder (false);
    auto fetcher = std::make_unique<AsyncUrl>();
    fetcher->addListener (&recorder);
    fetcher->retrieveFullText (juce::URL (server.base() + "/stall"));
    ASSERT_TRUE (server.waitForRequests (1));

    const auto took = timed ([&] { fetcher.reset(); });
    EXPECT_LT (took, 1000ms);

    server.release();
    loop.drain();
    EXPECT_TRUE (recorder.taken().empty());
}

TEST_F (AsyncUrlTest, ProgressReachesListenersInJoiningOrderAndNeedsAKnownTotal)
{
    struct ProgressLog : AsyncUrl::Listener
    {
        ProgressLog (std::vector<std::pair<int, float>>& l, int n) : log (l), id (n) {}
        void asyncUrlProgress (AsyncUrl*, float fraction) override { log.emplace_back (id, fraction); }
        std::vector<std::pair<int, float>>& log;
        int id;
    };

    std::vector<std::pair<int, float>> log;
    ProgressLog first (log, 1), second (log, 2);
    AsyncUrl fetcher;
    fetcher.addListener (&first);
    fetcher.addListener (&second);

    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 25, 100));
    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 0, 0));
    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 3, -1));

    const std::vector<std::pair<int, float>> expected { { 1, 0.25f }, { 2, 0.25f } };
    EXPECT_EQ (log, expected);
}
} // namespace
