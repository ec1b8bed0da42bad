/*
 * Runs AsyncUrl against a stub HTTP server on the loopback interface, with the test thread serving
 * as JUCE's message thread. In the usual path a MessageLoop is created, a Recorder joins the
 * fetcher, retrieveFullText starts the request on the fetcher's own thread, and the Recorder's
 * callback stops the loop so that the test can read what was recorded. The loop must exist before
 * the request starts, and a recorder must outlive the thread that may call it. The cancelling
 * tests use a recorder that leaves the loop alone, then drain the loop to show that no late call
 * was queued. The progress test needs neither server nor loop, since it calls the progress
 * callback directly.
 */
#include "editor/AsyncUrl.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/StubHttpServer.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using test_http::StubHttpServer;

// Generous bound for anything the tests wait for; reaching it is a failure, not a timing.
constexpr auto patience = 20s;

// A loopback port that refuses every connection: bound, never listening, and
// held for the test's life so nobody else takes it.
struct RefusingPort
{
    // Members are initialised in the order they are declared, so fd must stay above port, which is
    // read from it. Without a socket port becomes -1, and the tests assert on a port above 0
    // before using it.
    RefusingPort() : fd (test_http::boundLoopbackSocket()), port (fd >= 0 ? test_http::portOf (fd) : -1) {}
    ~RefusingPort()
    {
        if (fd >= 0)
            ::close (fd);
    }
    const int fd;
    const int port;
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
        // The timer fires through the very loop that run() is blocking in, so fired is set and
        // read on one thread and needs no lock.
        struct Watchdog : juce::Timer
        {
            bool fired = false;
            void timerCallback() override
            {
                fired = true;
                // A juce::Timer repeats until stopped; this makes the watchdog fire once.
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
        // The stop is queued behind whatever was posted earlier, so the loop handles those
        // messages first and ends when it reaches this one.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        run();
    }

    // Static, because a Recorder called from the fetcher's thread has no MessageLoop at hand and
    // only needs the current message manager.
    static void stop() { juce::MessageManager::getInstance()->stopDispatchLoop(); }

private:
    // Owns the message manager: made with the MessageLoop, gone with it. As a stopped loop stays
    // stopped, one MessageLoop serves a single run() or drain().
    juce::ScopedJuceInitialiser_GUI juce;
};

// One listener call, with everything copied while the call was in progress. The source pointer is
// only compared, never followed.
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
    // Pass false when no call is expected: a stray call is then still recorded, but cannot end a
    // drain() early.
    explicit Recorder (bool stopsLoop = true) : stopsLoop (stopsLoop) {}

    void asyncUrlResult (AsyncUrl* source, juce::String const& body) override { record (source, true, body); }
    void asyncUrlFault (AsyncUrl* source, juce::String const& statusText) override { record (source, false, statusText); }

    void record (AsyncUrl* source, bool success, juce::String const& text)
    {
        {
            // Calls may come from the fetcher's thread while the test thread reads. The inner
            // scope gives up the lock before the loop is stopped.
            const std::lock_guard<std::mutex> lock (mutex);
            // Whether the message thread is held is a property of the calling thread at this
            // moment, so it has to be asked here and not after the loop has ended.
            calls.push_back ({ success, text, juce::MessageManager::existsAndIsLockedByCurrentThread(), source });
        }
        if (stopsLoop)
            MessageLoop::stop();
    }

    // Returns a copy made under the lock, so the caller can inspect it while further calls arrive.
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
    // The final 1 overwrites a value that is already set. The variables belong to the whole
    // process and stay set after the test.
    void SetUp() override
    {
        // A proxy from the environment must not take the loopback requests.
        ::setenv ("NO_PROXY", "*", 1);
        ::setenv ("no_proxy", "*", 1);
    }

    // Fetches u with a fresh message loop and returns every call the listeners got.
    static std::vector<Call> fetch (AsyncUrl& fetcher, juce::URL const& u)
    {
        // Declared before the recorder and the request, so the message manager is there when the
        // fetcher starts and goes last.
        MessageLoop loop;
        Recorder recorder;
        fetcher.addListener (&recorder);
        fetcher.retrieveFullText (u);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function returning
        // void. It also lets the clean-up below run after a timeout.
        EXPECT_TRUE (loop.run()) << "no answer for " << u.toString (true);
        // Once the thread has ended no further call can come, so the recorder may leave and the
        // count is final. It also leaves the fetcher idle; a request made while it is busy would
        // be dropped.
        EXPECT_TRUE (fetcher.waitForThreadToExit ((int) std::chrono::milliseconds (patience).count()));
        fetcher.removeListener (&recorder);
        return recorder.taken();
    }

    // Measures how long stop() blocks the calling thread. The steady clock is not moved by changes
    // to the system time.
    template <typename Stop>
    static std::chrono::milliseconds timed (Stop&& stop)
    {
        const auto start = std::chrono::steady_clock::now();
        stop();
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    }
};

// Gives the Location for a path that redirects, or an empty string for one the handler should
// answer itself.
std::string redirectTarget (std::string const& target, int otherPort, std::string const& base, int port)
{
    if (target == "/to-other-host")
        return "http://localhost:" + std::to_string (port) + "/target";
    if (target == "/to-https")
        return "https://127.0.0.1:" + std::to_string (port) + "/target";
    // This port refuses connections, so a fetcher that followed the redirect would end with status
    // 0 instead of the expected 302.
    if (target == "/to-other-port")
        return "http://127.0.0.1:" + std::to_string (otherPort) + "/target";
    // Has no scheme or host, so the fetcher must resolve it against the current address. It must
    // be tested before the "/r" rule, where std::stoi would throw on "elative".
    if (target == "/relative")
        return "/r0";
    // Counts down one step per hop: "/r5" gives 5 - 1, so base + "/r4". "/r0" is left out and ends
    // the chain.
    if (target.rfind ("/r", 0) == 0 && target != "/r0")
        return base + "/r" + std::to_string (std::stoi (target.substr (2)) - 1);
    return {};
}

TEST_F (AsyncUrlTest, ReportsEachAnswerOnceWithTheMessageThreadHeld)
{
    const RefusingPort otherPort;
    ASSERT_GT (otherPort.port, 0);
    // The limit is inclusive: a body of exactly maxBodyBytes is delivered, one byte more is a
    // fault.
    const std::string atCap (AsyncUrl::maxBodyBytes, 'x');
    const std::string overCap (AsyncUrl::maxBodyBytes + 1, 'x');
    // The last two bytes form a single character, so the comparison fails if the body is read byte
    // by byte instead of as UTF-8.
    const juce::String utf8 = juce::String::fromUTF8 ("1.2.3 \xc3\xbc");
    const juce::String missingPage = "<html>not here, a whole page of text</html>";

    // The handler needs the address and port of the server it is passed to, which are known only
    // after construction. The pointer is set below, before the first request.
    StubHttpServer* self = nullptr;
    StubHttpServer server ([&] (std::string const& target) -> StubHttpServer::Reply
    {
        if (const auto location = redirectTarget (target, otherPort.port, self->address(), self->port()); ! location.empty())
            return { .status = 302, .body = "moved", .location = location };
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
        // With no length announced the fetcher cannot refuse the body in advance, so its limit has
        // to hold while it reads.
        if (target == "/over-cap-unsized")
            return { .status = 200, .body = std::string (64 * 1024, 'x'), .sendLength = false };
        if (target == "/r0")
            return { 200, "ok" };
        if (target == "/target")
            return { 200, "target" };
        return { 404, "unknown" };
    });
    self = &server;
    ASSERT_TRUE (server.running());

    // On success text is the body; on failure it is the status code as text.
    struct Case
    {
        const char* what;
        std::string path; // relative to the server
        bool success;
        juce::String text;
        // Can differ from text: for the 404 the listener hears "404" while the page is kept here.
        // A body over the limit leaves nothing.
        juce::String result; // what the fetcher keeps as the last body
        std::vector<std::string> requests; // what the server must have seen, in order
    };
    // Up to five redirects are followed. "/r5" takes six requests and reaches "/r0"; "/r6" also
    // takes six but stops at "/r1", whose 302 is reported. A 200 with an empty body counts as a
    // failure.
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
        const auto calls = fetch (fetcher, juce::URL (server.address() + c.path));

        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].success, c.success);
        EXPECT_EQ (calls[0].text, c.text);
        EXPECT_TRUE (calls[0].messageThreadHeld);
        EXPECT_EQ (calls[0].source, &fetcher);
        EXPECT_EQ (fetcher.getResult(), c.result);
        // The server is shared by all cases, so its list must be taken after each one or the next
        // would see these requests too.
        EXPECT_EQ (server.takeTargets(), c.requests);
    }
}

TEST_F (AsyncUrlTest, AFailureAfterASuccessReportsTheFailureNotTheOldBody)
{
    StubHttpServer server ({ 200, "1.2.3" });
    ASSERT_TRUE (server.running());
    const RefusingPort refusing;
    ASSERT_GT (refusing.port, 0);

    // Holds the same text as the server's reply, so a fetcher that did read the file would show up
    // as a success with "1.2.3".
    const auto file = juce::File::createTempFile (".txt");
    ASSERT_TRUE (file.replaceWithText ("1.2.3"));

    AsyncUrl fetcher;
    auto calls = fetch (fetcher, juce::URL (server.address() + "/version"));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0].success);
    // A non-zero status here gives the checks for 0 below something to prove: it must be reset,
    // not left over.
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
    // The third field holds an answer back until release(). Only "/first" is held, which keeps the
    // fetcher busy for as long as the test needs.
    StubHttpServer server ([] (std::string const& target) -> StubHttpServer::Reply
                       { return { 200, "answer to " + target, target == "/first" }; });
    ASSERT_TRUE (server.running());

    MessageLoop loop;
    Recorder recorder;
    AsyncUrl fetcher;
    fetcher.addListener (&recorder);

    fetcher.retrieveFullText (juce::URL (server.address() + "/first"));
    // Once the server has seen the request the fetcher is certainly busy, so the next call really
    // overlaps it.
    ASSERT_TRUE (server.waitForRequests (1));
    fetcher.retrieveFullText (juce::URL (server.address() + "/second"));
    // A dropped request must not replace the address of the running one either.
    EXPECT_EQ (fetcher.getUrl().toString (true), juce::String (server.address() + "/first"));

    server.release();
    ASSERT_TRUE (loop.run());
    ASSERT_TRUE (fetcher.waitForThreadToExit (20000));

    // The thread has ended, so no later call can come.
    const auto calls = recorder.taken();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_TRUE (calls[0].success);
    EXPECT_EQ (calls[0].text, "answer to /first");
    EXPECT_EQ (server.takeTargets(), std::vector<std::string> { "/first" });
}

TEST_F (AsyncUrlTest, StoppingCancelsAStalledRequestAtOnceAndSilently)
{
    StubHttpServer server ([] (std::string const& target) -> StubHttpServer::Reply
                       { return { 200, "answer to " + target, target == "/stall" }; });
    ASSERT_TRUE (server.running());
    AsyncUrl fetcher;

    {
        // The inner scope ends this message loop before fetch() below makes its own.
        MessageLoop loop;
        Recorder recorder (false);
        fetcher.addListener (&recorder);

        fetcher.retrieveFullText (juce::URL (server.address() + "/stall"));
        ASSERT_TRUE (server.waitForRequests (1));

        bool stopped = false;
        // A stop that used nearly all of its 5000 ms would still return true, so the time is
        // checked against a tighter bound as well.
        const auto took = timed ([&] { stopped = fetcher.stopThread (5000); });
        EXPECT_TRUE (stopped);
        EXPECT_LT (took, 1000ms);
        EXPECT_FALSE (fetcher.isThreadRunning());

        // The late answer finds nobody listening.
        server.release();
        // Anything already queued for the listener would be delivered here, which makes the empty
        // list below meaningful.
        loop.drain();
        EXPECT_TRUE (recorder.taken().empty());
        // The fetcher outlives this scope and the recorder does not.
        fetcher.removeListener (&recorder);
    }

    // The fetcher is usable again after a cancel.
    server.takeTargets();
    const auto calls = fetch (fetcher, juce::URL (server.address() + "/next"));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].text, "answer to /next");
}

TEST_F (AsyncUrlTest, StoppingWhileWaitingForTheMessageThreadNeitherBlocksNorCalls)
{
    StubHttpServer server ({ 200, "1.2.3" });
    ASSERT_TRUE (server.running());

    // The loop does not run while the answer arrives, so the fetcher ends up
    // waiting for the message-manager lock when the stop comes from this thread.
    MessageLoop loop;
    Recorder recorder (false);
    AsyncUrl fetcher;
    fetcher.addListener (&recorder);
    fetcher.retrieveFullText (juce::URL (server.address() + "/version"));

    // The status becomes readable before the listeners are called, so polling it shows that the
    // answer has arrived although no message is being handled.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fetcher.getStatusCode() != 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ (fetcher.getStatusCode(), 200);

    bool stopped = false;
    // This thread is the message thread, so the lock cannot come free while stopThread() blocks
    // it. The fetcher has to give up its wait when told to exit, or the stop would run into its
    // limit.
    const auto took = timed ([&] { stopped = fetcher.stopThread (5000); });
    EXPECT_TRUE (stopped);
    EXPECT_LT (took, 1000ms);

    loop.drain();
    EXPECT_TRUE (recorder.taken().empty());
    fetcher.removeListener (&recorder);
}

TEST_F (AsyncUrlTest, DeletingABusyFetcherCancelsItsRequest)
{
    StubHttpServer server ({ 200, "late", true });
    ASSERT_TRUE (server.running());

    MessageLoop loop;
    // Declared before the fetcher, so it is still alive while the fetcher is being destroyed.
    Recorder recorder (false);
    auto fetcher = std::make_unique<AsyncUrl>();
    fetcher->addListener (&recorder);
    fetcher->retrieveFullText (juce::URL (server.address() + "/stall"));
    ASSERT_TRUE (server.waitForRequests (1));

    // The destructor has to end the running thread itself. No removeListener follows, as there is
    // no fetcher left to leave.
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
        // Both listeners write to one shared list, so the order between them can be seen.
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

    // 25 of 100 gives 0.25 for both listeners. Totals of 0 and -1 give no usable fraction, so
    // those calls add nothing, yet each returns true to let the transfer go on.
    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 25, 100));
    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 0, 0));
    EXPECT_TRUE (AsyncUrl::openStreamProgressCallback (&fetcher, 3, -1));

    const std::vector<std::pair<int, float>> expected { { 1, 0.25f }, { 2, 0.25f } };
    EXPECT_EQ (log, expected);
}
} // namespace
