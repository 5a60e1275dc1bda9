#include "web/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "web/cookie_store.h"
#include "web/network_settings.h"
#include "web/text_utils.h"

namespace plexomar::web_detail {
namespace {

// A body beyond this is cut: the caller gets what came so far, the process
// keeps its memory.
constexpr std::size_t kBodyLimit = std::size_t{512} << 20;
constexpr std::size_t kHeaderLimit = std::size_t{1} << 20;

// The multi handle that drives a thread's transfers. It owns the connection
// cache, so a thread's next request to the same host reuses the open
// connection. Connections stay per thread: libcurl does not support one
// connection cache used by concurrent threads. Each transfer gets a fresh easy
// handle (cheap next to a request): a reset handle loses its cookie engine,
// and switching the engine on again per request leaks a list entry each time.
struct Session {
  CURLM* multi = nullptr;
  bool busy = false;
  ~Session() {
    if (multi) curl_multi_cleanup(multi);
  }
};

// A request made while another one waits on the same thread (an event pump
// starting a request) gets a session of its own.
thread_local std::vector<std::unique_ptr<Session>> tSessions;

class SessionLease {
 public:
  SessionLease() {
    for (auto& session : tSessions) {
      if (!session->busy) {
        session_ = session.get();
        break;
      }
    }
    if (!session_) {
      auto session = std::make_unique<Session>();
      session->multi = curl_multi_init();
      if (!session->multi) return;
      curl_multi_setopt(session->multi, CURLMOPT_MAXCONNECTS, 8L);
      session_ = session.get();
      tSessions.push_back(std::move(session));
    }
    session_->busy = true;
  }
  ~SessionLease() {
    if (session_) session_->busy = false;
  }
  SessionLease(const SessionLease&) = delete;
  SessionLease& operator=(const SessionLease&) = delete;
  Session* get() const { return session_; }

 private:
  Session* session_ = nullptr;
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct Sink {
  std::string body;
  std::string headers;
  bool sawSetCookie = false;
};

size_t OnBody(char* data, size_t, size_t size, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->body.size() + size > kBodyLimit) return 0;
  sink->body.append(data, size);
  return size;
}

size_t OnHeader(char* data, size_t, size_t size, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size);
  // Each response of a redirect chain starts over: the caller sees the last.
  if (line.substr(0, 5) == "HTTP/") sink->headers.clear();
  if (FindText(line.substr(0, 11), "set-cookie:", 0, true) == 0) sink->sawSetCookie = true;
  if (sink->headers.size() + size <= kHeaderLimit) sink->headers.append(line);
  return size;
}

// Every text that becomes part of a header ends at its first line break, so
// no value can add header lines of its own.
std::string OneLine(std::string_view text) {
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::vector<std::string> HeaderLinesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

TransferResult Transfer(const TransferSpec& spec) {
  EnsureCurl();
  TransferResult result;
  if (spec.cancel && spec.cancel->IsCancelled()) {
    result.cancelled = true;
    return result;
  }
  SessionLease lease;
  Session* session = lease.get();
  std::unique_ptr<CURL, EasyDeleter> handle(session ? curl_easy_init() : nullptr);
  if (!handle) return result;
  result.started = true;
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Instance().Share());
  if (spec.useStore) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on

  Sink sink;
  curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);

  if (spec.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (spec.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (spec.method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, spec.method.c_str());
  }
  if (spec.method == "POST" || (spec.sendBody && spec.method != "GET")) {
    // After NOBODY, so a HEAD still carries its body but reads no answer body.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.empty() ? "" : spec.body.data());
  }

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      headers.release();
      headers.reset(next);
    }
  };
  for (const auto& line : spec.headers) addHeader(OneLine(line));
  addHeader("Expect:");  // no 100-continue round trip for larger bodies
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  std::string agent = OneLine(spec.userAgent);
  std::string cookies = OneLine(spec.cookieHeader);
  if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
  if (!cookies.empty()) curl_easy_setopt(easy, CURLOPT_COOKIE, cookies.c_str());

  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, spec.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROXY, spec.proxy.c_str());  // "" also ignores *_proxy variables
  if (!spec.proxy.empty() && !spec.proxyUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, spec.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, spec.proxyPassword.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  const long cap = TimeLimitCap();
  long connectMs = spec.connectTimeoutMs;
  long totalMs = spec.totalTimeoutMs;
  if (cap > 0) {
    connectMs = connectMs > 0 ? std::min(connectMs, cap) : cap;
    totalMs = totalMs > 0 ? std::min(totalMs, cap) : cap;
  }
  if (connectMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  if (spec.stallSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, spec.stallSeconds);
  }
  if (totalMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
  // gzip and deflate, as the marketplace serves its pages; not brotli, which
  // some servers (the fake marketplace among them) compress at a cost of
  // seconds per large page.
  if (spec.decodeContent) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

  CURLM* multi = session->multi;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return result;
  CURLcode code = CURLE_OK;
  bool done = false;
  const int waitMs = spec.pump ? 20 : 100;
  while (true) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (spec.cancel && spec.cancel->IsCancelled()) {
      result.cancelled = true;
      break;
    }
    if (spec.pump) spec.pump();
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
  const char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.effectiveUrl = effective;
  curl_multi_remove_handle(multi, easy);

  if (spec.useStore && sink.sawSetCookie) CookieStore::Instance().NoteChanged();
  result.completed = done && code == CURLE_OK;
  result.timedOut = done && code == CURLE_OPERATION_TIMEDOUT;
  result.body = std::move(sink.body);
  result.headers = std::move(sink.headers);
  return result;
}

}  // namespace plexomar::web_detail
