#include "editor/AsyncUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

void AsyncUrl::Listener::asyncUrlResult (AsyncUrl*, juce::String const&) {}
void AsyncUrl::Listener::asyncUrlDownloadResult (AsyncUrl*, juce::File const&) {}
void AsyncUrl::Listener::asyncUrlImageResult (AsyncUrl*, juce::Image const&) {}
void AsyncUrl::Listener::asyncUrlFault (AsyncUrl*, juce::String const&) {}
void AsyncUrl::Listener::asyncUrlProgress (AsyncUrl*, float) {}

namespace
{
CURLM* multiOf (void* handle) { return static_cast<CURLM*> (handle); }

// Scheme, host and port of an absolute URL, as curl parses it (default ports
// filled in), or nothing when the text is not an absolute URL.
struct Origin
{
    juce::String scheme, host, port;
    bool valid = false;

    bool sameAs (Origin const& other) const
    {
        return valid && other.valid && scheme.equalsIgnoreCase (other.scheme) && host.equalsIgnoreCase (other.host)
               && port == other.port;
    }
};

Origin originOf (juce::String const& address)
{
    Origin origin;
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return origin;

    if (curl_url_set (parsed, CURLUPART_URL, address.toRawUTF8(), 0) == CURLUE_OK)
    {
        const auto part = [parsed] (CURLUPart which, unsigned int flags, juce::String& out)
        {
            char* text = nullptr;
            if (curl_url_get (parsed, which, &text, flags) != CURLUE_OK || text == nullptr)
                return false;
            out = juce::String::fromUTF8 (text);
            curl_free (text);
            return true;
        };
        origin.valid = part (CURLUPART_SCHEME, 0, origin.scheme) && part (CURLUPART_HOST, 0, origin.host)
                       && part (CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port);
    }

    curl_url_cleanup (parsed);
    return origin;
}

int clampToInt (curl_off_t v)
{
    return (int) std::clamp<curl_off_t> (v, 0, std::numeric_limits<int>::max());
}
} // namespace

// What the curl callbacks of one response need.
struct AsyncUrl::Transfer
{
    AsyncUrl& owner;
    juce::MemoryBlock& body;

    static size_t write (char* data, size_t size, size_t count, void* context)
    {
        auto& t = *static_cast<Transfer*> (context);
        const size_t bytes = size * count;
        // A short count makes curl end the transfer with an error.
        if (t.owner.threadShouldExit() || t.body.getSize() + bytes > maxBodyBytes)
            return bytes == 0 ? 1 : 0;
        t.body.append (data, bytes);
        return bytes;
    }

    static int progress (void* context, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
    {
        auto& t = *static_cast<Transfer*> (context);
        if (t.owner.threadShouldExit())
            return 1; // aborts the transfer

        if (uploadTotal > 0)
            openStreamProgressCallback (&t.owner, clampToInt (uploaded), clampToInt (uploadTotal));
        return 0;
    }
};

void AsyncUrl::ExitWaker::exitSignalSent()
{
    // Safe from any thread, and remembered when the transfer loop is not
    // waiting yet: its next wait returns at once.
    curl_multi_wakeup (multiOf (owner.multi));
}

AsyncUrl::AsyncUrl() : juce::Thread ("url")
{
    curl_global_init (CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    juce::Thread::addListener (&exitWaker);
}

AsyncUrl::~AsyncUrl()
{
    // The thread uses this object's members to the end, so it must be gone before
    // they are. The stop cancels the transfer at once; the time-out is only a
    // bound that is never reached.
    stopThread (10000);
    juce::Thread::removeListener (&exitWaker);
    if (multi != nullptr)
        curl_multi_cleanup (multiOf (multi));
    curl_global_cleanup();
}

void AsyncUrl::addListener (Listener* l) { listeners.add (l); }

void AsyncUrl::removeListener (Listener* l) { listeners.remove (l); }

juce::String AsyncUrl::getResult() const
{
    const juce::ScopedLock sl (dataLock);
    return result;
}

juce::URL AsyncUrl::getUrl() const
{
    const juce::ScopedLock sl (dataLock);
    return url;
}

void AsyncUrl::retrieveFullText (juce::URL u)
{
    if (isThreadRunning())
        return;

    statusCode = -1;
    {
        const juce::ScopedLock sl (dataLock);
        url = std::move (u);
    }
    startThread();
}

bool AsyncUrl::openStreamProgressCallback (void* context, int bytesSent, int totalBytes)
{
    auto* fetcher = static_cast<AsyncUrl*> (context);
    if (fetcher != nullptr && totalBytes > 0)
    {
        const float fraction = (float) bytesSent / (float) totalBytes;
        fetcher->callListeners ([fetcher, fraction] (Listener& l) { l.asyncUrlProgress (fetcher, fraction); });
    }
    return true;
}

template <typename Callback>
void AsyncUrl::callListeners (Callback&& callback)
{
    // In joining order; a listener that leaves during the call is not called
    // afterwards.
    const auto snapshot = listeners.getListeners();
    for (auto* l : snapshot)
        if (listeners.contains (l))
            callback (*l);
}

bool AsyncUrl::perform (juce::String const& address, juce::MemoryBlock& body, bool& complete)
{
    complete = false;
    if (multi == nullptr)
        return true;

    const Origin origin = originOf (address);
    juce::String current = address;

    for (int hop = 0;; ++hop)
    {
        body.reset();
        Transfer transfer { *this, body };

        CURL* easy = curl_easy_init();
        if (easy == nullptr)
            return true;

        curl_easy_setopt (easy, CURLOPT_URL, current.toRawUTF8());
        curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
        // Redirects are checked and followed below, one by one.
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytesPerSecond);
        curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, lowSpeedSeconds);
        curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, transferTimeoutMs);
        curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) maxBodyBytes);
        // Requests are rare: keep no idle connection open between them.
        curl_easy_setopt (easy, CURLOPT_FORBID_REUSE, 1L);
#if LIBCURL_VERSION_NUM >= 0x075700
        // A cancelled name lookup is left to finish on its own instead of being
        // waited for.
        curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
#endif
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt (easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
        curl_easy_setopt (easy, CURLOPT_XFERINFODATA, &transfer);

        bool done = false;
        CURLcode outcome = CURLE_OK;

        if (curl_multi_add_handle (multiOf (multi), easy) == CURLM_OK)
        {
            while (! threadShouldExit())
            {
                int running = 0;
                if (curl_multi_perform (multiOf (multi), &running) != CURLM_OK)
                {
                    done = true;
                    outcome = CURLE_FAILED_INIT;
                    break;
                }

                int queued = 0;
                while (CURLMsg* message = curl_multi_info_read (multiOf (multi), &queued))
                    if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    {
                        done = true;
                        outcome = message->data.result;
                    }

                if (done)
                    break;

                // Returns early when the socket is ready or the thread is asked to exit.
                curl_multi_poll (multiOf (multi), nullptr, 0, 1000, nullptr);
            }
            curl_multi_remove_handle (multiOf (multi), easy);
        }
        else
        {
            done = true;
            outcome = CURLE_FAILED_INIT;
        }

        long response = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &response);
        char* redirect = nullptr;
        curl_easy_getinfo (easy, CURLINFO_REDIRECT_URL, &redirect);
        const juce::String location = redirect != nullptr ? juce::String::fromUTF8 (redirect) : juce::String();
        curl_easy_cleanup (easy);

        if (! done)
            return false;

        statusCode = (int) response;

        // A transfer that broke off (time-out, oversized body, lost connection)
        // delivers no body, whatever status it had.
        if (outcome != CURLE_OK)
            return true;

        if (response >= 300 && response <= 399)
        {
            // A redirect that is not followed is a failure, not its own page.
            if (hop < maxRedirects && location.isNotEmpty() && originOf (location).sameAs (origin))
            {
                current = location;
                continue;
            }
            return true;
        }

        complete = true;
        return true;
    }
}

juce::String AsyncUrl::bodyText (const juce::MemoryBlock& body)
{
    // JUCE's conversion reads the byte after a body that is only a byte-order
    // mark, so it converts a copy that ends in a zero byte.
    juce::MemoryBlock terminated (body);
    terminated.append ("", 1);
    return juce::String::createStringFromData (terminated.getData(), static_cast<int> (body.getSize()));
}

void AsyncUrl::run()
{
    statusCode = 0;

    juce::MemoryBlock body;
    bool complete = false;
    if (! perform (getUrl().toString (true), body, complete) || threadShouldExit())
        return;

    const int status = statusCode.load();
    const juce::String text = complete ? bodyText (body) : juce::String();
    {
        const juce::ScopedLock sl (dataLock);
        result = text;
    }

    // Once the message loop is shutting down nobody can be told any more, and
    // asking for its lock would only spin.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->hasStopMessageBeenSent())
        return;

    // Given this thread, the wait for the lock ends as soon as the thread is
    // asked to stop, so a stop from the message thread cannot deadlock here.
    const juce::MessageManagerLock lock (this);
    if (! lock.lockWasGained() || threadShouldExit())
        return;

    if (text.isNotEmpty() && status <= 399)
        callListeners ([this, &text] (Listener& l) { l.asyncUrlResult (this, text); });
    else
    {
        const juce::String statusText (status);
        callListeners ([this, &statusText] (Listener& l) { l.asyncUrlFault (this, statusText); });
    }
}
