#include "core/process/HTTPClient.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <fmt/format.h>
#include <memory>
#include <mutex>

#include "core/process/CurlLibrary.hpp"
#include "core/util/StoppableCondition.hpp"
#include "core/util/WebAddress.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

HTTPError::HTTPError(std::string host, std::string reason) : HTTPError(host, reason, reason) {}

HTTPError::HTTPError(std::string host, std::string englishReason, const std::string& germanReason)
    : LocalizedError(host + " could not be reached: " + englishReason, host + " ist nicht erreichbar: " + germanReason),
      host_(std::move(host)), reason_(std::move(englishReason)) {}

AnswerError::AnswerError(const std::string& host, const std::string& englishReason, const std::string& germanReason)
    : LocalizedError(host + " gave an unusable answer: " + englishReason,
                     host + " gab eine unbrauchbare Antwort: " + germanReason) {}

namespace HTTPClient {

namespace {

// One share handle for the whole process, for what libcurl supports sharing between threads: DNS answers
// and TLS sessions. Connections are not shared: libcurl does not support one connection cache used by
// concurrent threads (CURLSHOPT_SHARE's own documentation says so), so each thread keeps its own
// (ThreadHandle below). libcurl asks for a lock per kind of shared data.
class SharedConnections {
  public:
    // Made on the first request, under a lock every request takes (as CurlLibrary's set-up is): a
    // function-local static's guard is read without one, so thread checkers (helgrind) took every first
    // request of a thread for a race with the thread that made it. Never destroyed: requests on other
    // threads may outlive static destruction.
    static SharedConnections& instance() {
        std::lock_guard held(madeLock);
        if (!made) made = new SharedConnections;
        return *made;
    }
    CURLSH* handle() const { return share_; }

  private:
    SharedConnections() {
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedConnections::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedConnections::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedConnections*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedConnections*>(self)->mutexes_[index(data)].unlock();
    }
    static size_t index(curl_lock_data data) {
        auto value = static_cast<size_t>(data);
        return value < CURL_LOCK_DATA_LAST ? value : 0;
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;

    // Constant-initialised, so both are there before any thread asks.
    static inline std::mutex madeLock;
    static inline SharedConnections* made = nullptr;
};

// The easy handle of the calling thread, reset for each request. curl_easy_reset keeps the handle's own
// connection cache, so a thread that runs one look-up after another (a task group's worker) reuses its
// connections, and no other thread ever touches them. Cleaned up when the thread ends. Nothing when libcurl
// cannot make a handle.
CURL* threadHandle() {
    struct Owned {
        CURL* handle = nullptr;
        ~Owned() {
            if (handle) curl_easy_cleanup(handle);
        }
    };
    thread_local Owned owned;
    if (!owned.handle)
        owned.handle = curl_easy_init();
    else
        curl_easy_reset(owned.handle);
    return owned.handle;
}

// At most `maxPerHost` requests to one host run at once; further ones wait for a free place. Fan-outs
// (one look-up per package) may start many requests together, and registries throttle clients that open
// dozens of connections.
class HostSlots {
  public:
    static constexpr int maxPerHost = 8;

    // Made on the first request and never destroyed, under a lock for the same reason as SharedConnections.
    static HostSlots& instance() {
        std::lock_guard held(madeLock);
        if (!made) made = new HostSlots;
        return *made;
    }
    // Waits for a place; false when `stop` was triggered first.
    bool acquire(const std::string& host, StopToken stop) {
        std::unique_lock lock(mutex_);
        bool free = freed_.wait(lock, stop, [&] { return inUse_[host] < maxPerHost; });
        if (!free) return false;
        ++inUse_[host];
        return true;
    }
    void release(const std::string& host) {
        {
            std::lock_guard lock(mutex_);
            if (--inUse_[host] == 0) inUse_.erase(host);
        }
        freed_.notifyAll();
    }

  private:
    std::mutex mutex_;
    StoppableCondition freed_;
    std::map<std::string, int> inUse_;

    static inline std::mutex madeLock;
    static inline HostSlots* made = nullptr;
};

// libcurl set up for a request to `url`; that it cannot be is the request's HTTPError.
void prepareCurl(const std::string& url) {
    try {
        CurlLibrary::ensureReady();
    } catch (const CurlUnavailable& error) {
        throw HTTPError(url, error.english(), error.german());
    }
}

bool isLoopback(std::string host) {
    host = text::lowercased(host);
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    // 127.0.0.0/8 written as a dotted quad.
    auto pieces = text::split(host, ".");
    if (pieces.size() != 4 || pieces[0] != "127") return false;
    for (const auto& piece : pieces)
        if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos)
            return false;
    return true;
}

struct Transfer {
    std::string body;
    StopToken stop;
    std::optional<size_t> maxBytes;
    bool tooLarge = false;
    // Set for a download: the body goes here instead of into `body`.
    std::FILE* file = nullptr;
    // Set by fetch(): the header fields of the answer go here.
    std::map<std::string, std::string>* headerFields = nullptr;
};

// One header line of the answer. A status line starts the fields of a new answer (after a redirect or an
// interim answer), so only the last answer's fields remain.
size_t collectHeader(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    std::string line(data, size * count);
    if (text::startsWith(line, "HTTP/")) {
        transfer->headerFields->clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        (*transfer->headerFields)[text::lowercased(line.substr(0, colon))] = text::trimmed(line.substr(colon + 1));
    }
    return size * count;
}

size_t collect(char* data, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    // A short write ends the transfer with curl's write error.
    if (transfer->file) return std::fwrite(data, 1, size * count, transfer->file);
    if (transfer->maxBytes && transfer->body.size() + size * count > *transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->body.append(data, size * count);
    return size * count;
}

int progress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(userData)->stop.stopRequested() ? 1 : 0;
}

// The whole of one request may take this many times its idle limit: a server that sends a byte now and then
// never lets the idle limit run out.
constexpr long overallFactor = 8;
// A file download (an installer package) may take this long in all.
constexpr long downloadDeadlineMs = 30L * 60 * 1000;

// `maxBytes` given: a larger answer gives nothing (the caller's choice of answer). `ceiling` given: a larger
// answer is an error.
std::optional<std::string> perform(const std::string& url, const std::optional<std::string>& json,
                                   double timeoutSeconds, const Headers& headers, StopToken stop,
                                   std::optional<size_t> maxBytes = std::nullopt, std::FILE* file = nullptr,
                                   std::optional<size_t> ceiling = answerCeiling, Response* whole = nullptr) {
    bool underCeiling = !maxBytes && !file && ceiling;
    if (underCeiling) maxBytes = ceiling;
    prepareCurl(url);
    auto parts = WebAddress::parse(url);
    std::string host = WebAddress::hostOrAddress(url);
    std::string scheme = parts ? parts->scheme : std::string();
    bool allowed = scheme == "https" || (scheme == "http" && isLoopback(parts->host));
    if (!allowed) throw HTTPError(host, "only HTTPS addresses are allowed", "nur HTTPS-Adressen sind erlaubt");

    std::string slotKey = text::lowercased(host);
    if (!HostSlots::instance().acquire(slotKey, stop))
        throw HTTPError(host, "the request was cancelled", "die Anfrage wurde abgebrochen");
    struct SlotRelease {
        std::string key;
        ~SlotRelease() { HostSlots::instance().release(key); }
    } slotRelease{slotKey};

    CURLSH* share = SharedConnections::instance().handle();
    CURL* handle = threadHandle();
    if (!handle) throw HTTPError(host, "libcurl could not be initialised", "libcurl konnte nicht initialisiert werden");
    Transfer transfer{{}, stop, maxBytes, false, file, whole ? &whole->headers : nullptr};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    // The handle outlives this call: nothing it keeps may point into this frame once the call returns.
    struct Detach {
        CURL* handle;
        ~Detach() {
            curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
        }
    } detach{handle};
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, scheme == "http" ? "http" : "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (whole) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &collectHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    }
    if (maxBytes) curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*maxBytes));
    // The limit is an idle limit: connecting, and any stretch without a byte moving, may take that long.
    long timeoutMs = std::max(1L, static_cast<long>(std::lround(timeoutSeconds * 1000)));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeoutSeconds))));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, file ? downloadDeadlineMs : timeoutMs * overallFactor);

    // Fixed headers first; the caller's replace those of the same name (names compare case-insensitively).
    std::vector<std::pair<std::string, std::string>> fields{{"User-Agent", userAgent()}};
    if (json) fields.emplace_back("Content-Type", "application/json");
    fields.emplace_back("Accept", "application/json");
    for (const auto& [name, value] : headers) {
        std::string lower = text::lowercased(name);
        auto same = std::find_if(fields.begin(), fields.end(),
                                 [&](const auto& field) { return text::lowercased(field.first) == lower; });
        if (same != fields.end())
            same->second = value;
        else
            fields.emplace_back(name, value);
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : fields)
        list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    if (json) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json->data());
    }

    CURLcode code = curl_easy_perform(handle);
    if (maxBytes && (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)) {
        if (underCeiling) {
            std::string megabytes = std::to_string(*ceiling >> 20);
            throw HTTPError(host, "the answer is larger than " + megabytes + " MB",
                            "die Antwort ist größer als " + megabytes + " MB");
        }
        return std::nullopt;
    }
    if (code != CURLE_OK) {
        std::string reason = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        throw HTTPError(host, reason);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (whole) {
        whole->status = status;
        whole->body = std::move(transfer.body);
        return std::nullopt;
    }
    if (status == 404 && !file) return std::nullopt;
    if (status < 200 || status > 299) throw HTTPError(host, "HTTP " + std::to_string(status));
    return std::move(transfer.body);
}

} // namespace

std::string userAgent() {
    return fmt::format("Brindlewick/{} (+{})", BrindlewickInfo::version, BrindlewickInfo::website);
}

std::optional<std::string> get(const std::string& url, double timeoutSeconds, const Headers& headers, StopToken stop) {
    return perform(url, std::nullopt, timeoutSeconds, headers, stop);
}

std::optional<std::string> getAtMost(const std::string& url, std::size_t maxBytes, double timeoutSeconds,
                                     const Headers& headers, StopToken stop) {
    return perform(url, std::nullopt, timeoutSeconds, headers, stop, maxBytes);
}

std::optional<std::string> post(const std::string& url, const std::string& json, double timeoutSeconds,
                                const Headers& headers, StopToken stop) {
    return perform(url, json, timeoutSeconds, headers, stop);
}

Response fetch(const std::string& url, double timeoutSeconds, const Headers& headers, StopToken stop) {
    Response response;
    perform(url, std::nullopt, timeoutSeconds, headers, stop, std::nullopt, nullptr, answerCeiling, &response);
    return response;
}

void download(const std::string& url, const std::filesystem::path& destination, double timeoutSeconds,
              const Headers& headers, StopToken stop) {
    prepareCurl(url); // a libcurl that cannot be set up fails before the file is touched
    auto notWritten = [&] {
        return HTTPError(WebAddress::hostOrAddress(url), "the file " + destination.string() + " could not be written",
                         "die Datei " + destination.string() + " ließ sich nicht schreiben");
    };
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(destination.c_str(), "wb"), &std::fclose);
    if (!file) throw notWritten();
    perform(url, std::nullopt, timeoutSeconds, headers, stop, std::nullopt, file.get());
    if (std::fflush(file.get()) != 0) throw notWritten();
}

} // namespace HTTPClient
} // namespace brindlewick
