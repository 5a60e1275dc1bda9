#include "web/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

#include "web/cookie_store.h"
#include "web/curl_global.h"
#include "web/network_settings.h"
#include "web/text_utils.h"

namespace plexomar::web_detail {
namespace {

constexpr std::size_t kHeaderLimit = std::size_t{1} << 20;

// The multi handle that drives a thread's transfers. It owns the connection
// cache, so a thread's next request to the same host reuses the open
// connection. Connections stay per thread: libcurl does not support one
// connection cache used by concurrent threads.
struct Session {
  CURLM* multi = nullptr;
  bool busy = false;
  // The last transfer's, used again for the next.
  std::unique_ptr<EasyTransfer> idle;
  ~Session() {
    idle.reset();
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

// The body arrives in pieces of at most kPiece bytes, joined once at the end:
// a string grown by doubling would hold its old and its new buffer at once,
// half as much again as the limit for every worker fed an endless answer.
constexpr std::size_t kPiece = std::size_t{1} << 20;

struct Sink {
  std::size_t bodyLimit = 0;  // the kind's limit on the unpacked answer
  bool overLimit = false;
  std::vector<std::string> pieces;
  std::size_t bodySize = 0;
  std::string Body() {
    if (pieces.size() == 1) return std::move(pieces.front());
    std::string body;
    body.reserve(bodySize);
    for (auto& piece : pieces) {
      body += piece;
      std::string().swap(piece);
    }
    return body;
  }
  std::string headers;
  bool sawSetCookie = false;
};

size_t OnBody(char* data, size_t, size_t size, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // curl hands over unpacked bytes a block at a time, so a gzip bomb stops
  // here too. An answer over its limit is dropped whole, never kept cut.
  const size_t total = size;
  if (sink->bodySize + size > sink->bodyLimit) {
    sink->overLimit = true;
    std::vector<std::string>().swap(sink->pieces);
    return 0;
  }
  sink->bodySize += size;
  while (size > 0) {
    if (sink->pieces.empty() || sink->pieces.back().size() == kPiece) {
      sink->pieces.emplace_back();
      // A small answer stays small; a large one fills whole pieces.
      sink->pieces.back().reserve(sink->pieces.size() == 1 ? std::min(kPiece, size) : kPiece);
    }
    std::string& piece = sink->pieces.back();
    const std::size_t n = std::min(size, kPiece - piece.size());
    piece.append(data, n);
    data += n;
    size -= n;
  }
  return total;
}

size_t OnHeader(char* data, size_t, size_t size, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size);
  // Each response of a redirect chain starts over: the caller sees the last.
  if (line.substr(0, 5) == "HTTP/") {
    sink->headers.clear();
    sink->headers.reserve(1024);  // a usual header block, without regrowing
  }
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

namespace {

RequestFailure FailureOf(bool done, CURLcode code) {
  if (!done) return RequestFailure::Other;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return RequestFailure::TimedOut;
    case CURLE_COULDNT_CONNECT:
      return RequestFailure::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return RequestFailure::HostNotFound;
    case CURLE_FILESIZE_EXCEEDED:
      return RequestFailure::TooLarge;
    default:
      return RequestFailure::Other;
  }
}

// The kind's limits over whatever the caller asked for: a caller may be
// stricter, never more lenient.
void ApplyKindLimits(CURL* easy, const TransferSpec& spec, long totalMs, Sink& sink) {
  const RequestLimits limits = CurrentRequestLimits();
  const KindLimits& kind = limits.For(spec.kind);
  if (kind.totalMs > 0) totalMs = totalMs > 0 ? std::min(totalMs, kind.totalMs) : kind.totalMs;
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(totalMs, 0L));  // 0: none
  // A caller's own "no byte for N s" rule that is quicker than the lowest
  // speed's period keeps its place; else the lowest speed holds.
  if (spec.stallSeconds > 0 &&
      (limits.lowSpeedBytes <= 0 || spec.stallSeconds < limits.lowSpeedSeconds)) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, spec.stallSeconds);
  } else if (limits.lowSpeedBytes > 0 && limits.lowSpeedSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
  } else {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 0L);
  }
  sink.bodyLimit = kind.maxBytes > 0 ? kind.maxBytes : std::size_t{32} << 20;
  // An announced length over the limit fails before the first byte.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.bodyLimit));
}

TransferResult NotStarted() {
  TransferResult result;
  result.failure = RequestFailure::Other;
  result.reason = "no transfer handle";
  return result;
}

}  // namespace

struct EasyTransfer::State {
  TransferSpec spec;  // the strings and body curl points at live here
  std::unique_ptr<CURL, EasyDeleter> handle;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::string agent;
  std::string cookies;
  Sink sink;
  char errors[CURL_ERROR_SIZE] = {};
};

namespace {

// Two specs that ask for the same but the address and the header lines (a
// picture's referrer is the picture): a handle set up for one serves the
// other once those are changed. Only a plain GET, whose body curl would
// otherwise point at in the earlier request's memory.
bool SameButAddress(const TransferSpec& a, const TransferSpec& b) {
  return a.method == "GET" && b.method == "GET" && !a.sendBody && !b.sendBody &&
         a.userAgent == b.userAgent &&
         a.cookieHeader == b.cookieHeader && a.useStore == b.useStore &&
         a.followRedirects == b.followRedirects && a.maxRedirects == b.maxRedirects &&
         a.proxy == b.proxy && a.proxyUser == b.proxyUser && a.proxyPassword == b.proxyPassword &&
         a.connectTimeoutMs == b.connectTimeoutMs && a.stallSeconds == b.stallSeconds &&
         a.totalTimeoutMs == b.totalTimeoutMs && a.decodeContent == b.decodeContent &&
         a.offerHttp2 == b.offerHttp2 && a.kind == b.kind;
}

}  // namespace

EasyTransfer::EasyTransfer(const TransferSpec& spec) : state_(std::make_unique<State>()) {
  EnsureCurl();
  state_->spec = spec;
  state_->handle.reset(curl_easy_init());
  SetUp(false);
}

void EasyTransfer::Reuse(const TransferSpec& spec) {
  State& s = *state_;
  const bool same = s.handle && SameButAddress(s.spec, spec);
  const bool sameHeaders = s.spec.headers == spec.headers;
  const bool fresh = !s.handle || s.spec.useStore != spec.useStore;
  if (fresh) s.handle.reset(curl_easy_init());
  s.spec = spec;
  s.sink = Sink{};
  s.errors[0] = '\0';
  if (!same) return SetUp(!fresh);
  curl_easy_setopt(s.handle.get(), CURLOPT_URL, s.spec.url.c_str());
  if (!sameHeaders) SetHeaders();
  SetLimits();  // the settings may have changed them since
}

void EasyTransfer::SetUp(bool reset) {
  State& s = *state_;
  const TransferSpec& spec = s.spec;
  if (!s.handle) return;
  CURL* easy = s.handle.get();
  if (reset) {
    // A reset forgets the list of cookie files without freeing it (an empty
    // name per use that switched the cookie engine on); clearing it first
    // frees it and switches the engine off.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
    curl_easy_reset(easy);
  }
  curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore::Instance().Share());
  if (spec.useStore) curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on
  curl_easy_setopt(easy, CURLOPT_URL, spec.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(
      easy, CURLOPT_HTTP_VERSION,
      static_cast<long>(spec.offerHttp2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s.sink);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s.sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s.errors);

  if (spec.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (spec.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (spec.method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, s.spec.method.c_str());
  }
  if (spec.method == "POST" || (spec.sendBody && spec.method != "GET")) {
    // After NOBODY, so a HEAD still carries its body but reads no answer body.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, spec.body.empty() ? "" : spec.body.data());
  }

  SetHeaders();
  s.agent = OneLine(spec.userAgent);
  s.cookies = OneLine(spec.cookieHeader);
  if (!s.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, s.agent.c_str());
  if (!s.cookies.empty()) curl_easy_setopt(easy, CURLOPT_COOKIE, s.cookies.c_str());

  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, spec.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, spec.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_PROXY, spec.proxy.c_str());  // "" also ignores *_proxy variables
  if (!spec.proxy.empty() && !spec.proxyUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, spec.proxyUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, spec.proxyPassword.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  SetLimits();
  // gzip and deflate, as the marketplace serves its pages; not brotli, which
  // some servers (the fake marketplace among them) compress at a cost of
  // seconds per large page.
  if (spec.decodeContent) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
}

void EasyTransfer::SetHeaders() {
  State& s = *state_;
  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto add = [&](const std::string& line) {
    if (curl_slist* next = curl_slist_append(list.get(), line.c_str())) {
      list.release();
      list.reset(next);
    }
  };
  for (const auto& line : s.spec.headers) add(OneLine(line));
  add("Expect:");  // no 100-continue round trip for larger bodies
  // curl reads the list while it sends: the old one goes once the new is set.
  curl_easy_setopt(s.handle.get(), CURLOPT_HTTPHEADER, list.get());
  s.headers = std::move(list);
}

// Every limit is set each time, "none" as well: a handle used again must
// not keep a limit of the settings before.
void EasyTransfer::SetLimits() {
  State& s = *state_;
  CURL* easy = s.handle.get();
  const long cap = TimeLimitCap();
  long connectMs = s.spec.connectTimeoutMs;
  long totalMs = s.spec.totalTimeoutMs;
  if (cap > 0) {
    connectMs = connectMs > 0 ? std::min(connectMs, cap) : cap;
    totalMs = totalMs > 0 ? std::min(totalMs, cap) : cap;
  }
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(connectMs, 0L));  // 0: the default
  ApplyKindLimits(easy, s.spec, totalMs, s.sink);
}

EasyTransfer::~EasyTransfer() = default;

void* EasyTransfer::Handle() const { return state_->handle.get(); }

TransferResult EasyTransfer::Finish(bool done, int code, bool cancelled) {
  State& s = *state_;
  if (!s.handle) return NotStarted();
  TransferResult result;
  result.started = true;
  result.cancelled = cancelled;
  curl_easy_getinfo(s.handle.get(), CURLINFO_RESPONSE_CODE, &result.status);
  const char* effective = nullptr;
  if (curl_easy_getinfo(s.handle.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
      effective)
    result.effectiveUrl = effective;
  if (s.spec.useStore && s.sink.sawSetCookie) CookieStore::Instance().NoteChanged();
  result.completed = done && code == CURLE_OK;
  result.timedOut = done && code == CURLE_OPERATION_TIMEDOUT;
  result.tooLarge = s.sink.overLimit || (done && code == CURLE_FILESIZE_EXCEEDED);
  // A request given up is a failure: what came before is not an answer.
  if (result.tooLarge || result.timedOut) std::vector<std::string>().swap(s.sink.pieces);
  if (result.cancelled) {
    result.failure = RequestFailure::Cancelled;
    result.reason = "cancelled";
  } else if (!result.completed) {
    result.failure =
        result.tooLarge ? RequestFailure::TooLarge : FailureOf(done, static_cast<CURLcode>(code));
    result.reason = s.errors[0] ? s.errors
                    : done      ? curl_easy_strerror(static_cast<CURLcode>(code))
                                : "transfer not finished";
  }
  result.body = s.sink.Body();
  result.headers = std::move(s.sink.headers);
  return result;
}

bool EasyTransfer::UsesStore() const { return state_->spec.useStore; }

TransferResult Transfer(const TransferSpec& spec) {
  if (spec.cancel && spec.cancel->IsCancelled()) {
    TransferResult result;
    result.cancelled = true;
    result.failure = RequestFailure::Cancelled;
    result.reason = "cancelled";
    return result;
  }
  EnsureCurl();
  SessionLease lease;
  Session* session = lease.get();
  if (!session) return NotStarted();
  // Given back once the transfer is done with, whichever way it ends.
  std::unique_ptr<EasyTransfer> transfer = std::move(session->idle);
  if (transfer)
    transfer->Reuse(spec);
  else
    transfer = std::make_unique<EasyTransfer>(spec);
  struct GiveBack {
    Session* session;
    std::unique_ptr<EasyTransfer>& transfer;
    ~GiveBack() { session->idle = std::move(transfer); }
  } giveBack{session, transfer};
  CURL* easy = static_cast<CURL*>(transfer->Handle());
  if (!easy) return NotStarted();

  CURLM* multi = session->multi;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return transfer->Finish(false, 0, false);
  CURLcode code = CURLE_OK;
  bool done = false;
  bool cancelled = false;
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
      cancelled = true;
      break;
    }
    if (spec.pump) spec.pump();
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return transfer->Finish(done, code, cancelled);
}

}  // namespace plexomar::web_detail
