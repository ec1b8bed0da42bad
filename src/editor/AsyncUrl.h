#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>

// Fetches the text behind one URL on its own thread ("url") and hands the answer
// to its listeners while holding the message-manager lock, so that listeners may
// touch the user interface. One request at a time; a request made while one runs
// is dropped.
//
// The transfer is a plain GET over libcurl (http and https only) with a
// connection time-out, a low-speed limit and a cap on the body, so a dead or
// hostile server can neither hold the thread for long nor fill memory. Redirects
// are followed by hand, at most maxRedirects of them, and only to the same scheme,
// host and port as the requested URL. Stopping the thread (stopThread, or the
// destructor) cancels a running transfer at once and wakes a wait for the
// message-manager lock, so no listener hears of a stopped request and no stop has
// to fall back on killing the thread.
class AsyncUrl : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    // Every operation has an empty default body; implement what you need.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // The request succeeded; body is the whole response text.
        virtual void asyncUrlResult (AsyncUrl* source, juce::String const& body);
        // Downloads and images are not fetched by this class; these exist for
        // listeners that share one interface with other fetchers.
        virtual void asyncUrlDownloadResult (AsyncUrl* source, juce::File const& file);
        virtual void asyncUrlImageResult (AsyncUrl* source, juce::Image const& image);
        // The request failed; statusText is the HTTP status in decimal, "0" when
        // no status arrived.
        virtual void asyncUrlFault (AsyncUrl* source, juce::String const& statusText);
        // Upload progress as a fraction, called on the fetcher's thread without
        // the message-manager lock.
        virtual void asyncUrlProgress (AsyncUrl* source, float fraction);
    };

    // Bodies larger than this are refused: the texts fetched here are a few bytes.
    static constexpr std::size_t maxBodyBytes = 4096;
    static constexpr int maxRedirects = 5;
    static constexpr int connectTimeoutMs = 5000;
    // A transfer slower than lowSpeedBytesPerSecond for lowSpeedSeconds is dropped.
    static constexpr long lowSpeedBytesPerSecond = 1;
    static constexpr long lowSpeedSeconds = 10;
    // The longest any single response may take, whatever its pace.
    static constexpr long transferTimeoutMs = 30000;

    AsyncUrl();
    // Stops a running request first (the cancel is immediate), so deleting a
    // busy fetcher is safe.
    ~AsyncUrl() override;

    // Listeners join before the first request and leave only while no request
    // runs (result and fault calls happen with the message thread held, so
    // leaving from the message thread is always safe).
    void addListener (Listener* l);
    void removeListener (Listener* l);

    // Starts a GET of u (parameters in the query string) unless a request is
    // running, in which case the call is dropped and nobody hears of it.
    void retrieveFullText (juce::URL u);

    // The fetcher's upload-progress hook: tells every listener bytesSent /
    // totalBytes on the fetcher's thread. An unknown total reports nothing.
    // Always returns true: progress never stops a transfer.
    static bool openStreamProgressCallback (void* context, int bytesSent, int totalBytes);

    // -1 from the moment a request is accepted, 0 once its thread starts, then
    // the status of the last HTTP response received (0 when none arrived).
    int getStatusCode() const noexcept { return statusCode.load(); }
    // The body of the last request as received, an error page included; empty
    // when the transfer broke off, was refused or ended on a redirect not followed.
    juce::String getResult() const;

    // A received body as the listeners get it: UTF-8 or UTF-16 text (after a
    // byte-order mark), any other bytes taken as 8-bit characters.
    static juce::String bodyText (const juce::MemoryBlock& body);
    juce::URL getUrl() const;

    // Not owned. Call order is the order of joining.
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

private:
    void run() override;

    struct Transfer;
    // Runs the whole request with its redirects. Returns false when the thread
    // was asked to stop before the request ended.
    bool perform (juce::String const& address, juce::MemoryBlock& body, bool& complete);

    template <typename Callback>
    void callListeners (Callback&& callback);

    // Wakes the transfer loop when the thread is asked to exit.
    struct ExitWaker : juce::Thread::Listener
    {
        explicit ExitWaker (AsyncUrl& o) : owner (o) {}
        void exitSignalSent() override;
        AsyncUrl& owner;
    };

    std::atomic<int> statusCode { 0 };
    juce::URL url;
    juce::String result;
    juce::CriticalSection dataLock; // guards url and result

    void* multi = nullptr; // CURLM*, lives as long as the fetcher so a stop can always wake it
    ExitWaker exitWaker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncUrl)
};
