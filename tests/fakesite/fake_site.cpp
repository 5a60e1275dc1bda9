#include "fakesite/fake_site.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "web/encoding.h"

namespace plexomar::fakesite {
namespace {

constexpr auto kHangLimit = std::chrono::minutes(10);
// Cap on the sizes a client may name in /bytes and /cut paths: 256 MiB.
constexpr std::size_t kMaxBytes = 256u << 20;

// A body in its charset (GBK where the type says so) with its JSON written again.
std::string ReformatBody(const std::string& body, const std::string& type, JsonFormat format) {
  std::string lower = type;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool gbk = lower.find("charset=gbk") != std::string::npos ||
                   lower.find("charset=gb2312") != std::string::npos;
  if (!gbk) return ReformatAnswer(body, format);
  // The way back to GBK keeps the bytes in step with the charset the Content-Type still announces.
  return Utf8ToGbk(ReformatAnswer(GbkToUtf8(body), format));
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  // The size test comes first because the three-iterator std::equal reads as many characters of b
  // as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           // The unsigned char parameters matter: std::tolower is undefined for negative char
           // values, which bytes above 127 can be.
           return std::tolower(x) == std::tolower(y);
         });
}

std::string MimeType(const std::filesystem::path& file) {
  auto ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".html" || ext == ".htm") return "text/html";
  if (ext == ".js") return "application/javascript";
  if (ext == ".json") return "application/json";
  if (ext == ".css") return "text/css";
  if (ext == ".txt") return "text/plain";
  if (ext == ".xml") return "text/xml";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// Reads leading digits, so "12ab" gives 12. Empty, non-numeric or overflowing text makes stoull
// throw and gives 0, which the numeric query knobs take as "not set".
std::size_t ToSize(const std::string& text) {
  try {
    return static_cast<std::size_t>(std::stoull(text));
  } catch (...) {
    return 0;
  }
}

void SplitHeaderLine(const std::string& line, std::string& name, std::string& value) {
  auto colon = line.find(':');
  name = line.substr(0, colon);
  value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
  while (!value.empty() && value.front() == ' ') value.erase(value.begin());
}

// Announces `announced` bytes, sends the first `sent` of `body` (padded with
// 'x'), then reports failure so the server drops the connection mid-body.
void CutBody(Response& res, std::string body, std::size_t announced, std::size_t sent) {
  // The provider below reads `sent` bytes from this string, so it must be at least that long.
  body.resize(std::max(body.size(), sent), 'x');
  auto contentType = res.get_header_value("Content-Type");
  if (contentType.empty()) contentType = "text/html";
  // set_content_provider adds a Content-Type of its own and the headers are a multimap, so the old
  // entry has to go or two would be sent.
  res.headers.erase("Content-Type");
  res.body.clear();
  res.set_content_provider(
      announced, contentType,
      [body = std::move(body), sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // Returning false after the first write is what makes the server give up the connection
        // while the client still expects the announced length.
        if (offset < sent) sink.write(body.data() + offset, sent - offset);
        return false;
      });
}

// Gzip of `size` zero bytes, made piece by piece as the client reads: each
// megabyte deflated after a full flush comes out as the same bytes, so a
// bomb of any size costs the server two deflate calls.
class GzipBomb {
 public:
  explicit GzipBomb(std::uint64_t size) : size_(size) {
    const std::string zeros(kChunk, '\0');
    z_stream zs{};
    // Window bits of 15 + 16 ask zlib for a gzip header and trailer instead of its own format.
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    head_ = Deflate(zs, zeros, Z_FULL_FLUSH);
    // A full flush ends on a byte boundary and forgets the earlier data, so this second piece
    // refers to nothing before it and can be repeated at will. The first piece can't, because it
    // carries the gzip header.
    repeat_ = Deflate(zs, zeros, Z_FULL_FLUSH);
    std::string tail = Deflate(zs, std::string(), Z_FINISH);
    deflateEnd(&zs);
    // Drops the CRC and length, four bytes each, that close a gzip stream; they are written again
    // below for the real number of chunks.
    tail.resize(tail.size() - 8);  // zlib's trailer counts two chunks only
    // Rounds up to whole chunks, and to at least one: a size of 1.5 MiB gives 2 chunks, a size of
    // 0 gives 1. The inflated length can thus exceed the size asked for.
    chunks_ = std::max<std::uint64_t>(1, (size + kChunk - 1) / kChunk);
    const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kChunk);
    uLong crc = 0;
    // Builds the checksum of the whole inflated stream from that of one chunk, without ever
    // holding the stream in memory.
    for (std::uint64_t i = 0; i < chunks_; ++i) crc = crc32_combine(crc, chunkCrc, kChunk);
    const std::uint64_t total = chunks_ * kChunk;
    // Gzip stores both trailer numbers low byte first, and the length modulo 2^32, so the upper
    // half of total is left out.
    for (int i = 0; i < 4; ++i) tail += static_cast<char>((crc >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) tail += static_cast<char>((total >> (8 * i)) & 0xFF);
    tail_ = std::move(tail);
  }
  /// Piece i of the stream; "" after the last.
  const std::string* Piece(std::uint64_t i) const {
    // The head already holds the first chunk, so the repeated piece is sent chunks_ - 1 times.
    // With 3 chunks the order is head, repeat, repeat, tail, then null.
    if (i == 0) return &head_;
    if (i < chunks_) return &repeat_;
    if (i == chunks_) return &tail_;
    return nullptr;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static std::string Deflate(z_stream& zs, const std::string& in, int flush) {
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buffer[65536];
    // A completely filled buffer means deflate may hold more output, so the loop ends at the first
    // call that leaves room. The stream state in zs carries over from one Deflate call to the
    // next.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buffer);
      zs.avail_out = sizeof buffer;
      deflate(&zs, flush);
      out.append(buffer, sizeof buffer - zs.avail_out);
    } while (zs.avail_out == 0);
    return out;
  }
  std::uint64_t size_;
  std::uint64_t chunks_ = 1;
  std::string head_, repeat_, tail_;
};

// The server library files the peer's and its own address among the request
// headers; they were never sent, so the log and the echo leave them out.
bool IsPseudoHeader(const std::string& name) {
  return name == "LOCAL_ADDR" || name == "LOCAL_PORT" || name == "REMOTE_ADDR" ||
         name == "REMOTE_PORT";
}

httplib::Headers SentHeaders(const httplib::Headers& headers) {
  httplib::Headers sent;
  for (const auto& [name, value] : headers)
    if (!IsPseudoHeader(name)) sent.emplace(name, value);
  return sent;
}

}  // namespace

// A missing header and one sent empty both give ""; HeaderCount tells them apart.
std::string LoggedRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

std::size_t LoggedRequest::HeaderCount(const std::string& name) const {
  return headers.count(name);
}

FakeSite::FakeSite(std::filesystem::path root) : root_(std::move(root)) {}

// The server thread uses this object and a joinable std::thread must not be destroyed, so the
// server is stopped and joined before the members go.
FakeSite::~FakeSite() { Stop(); }

void FakeSite::Configure() {
  // Hanging answers and keep-alive connections each hold a worker. A client
  // keeps up to 64 picture connections open beside its workers' own; with
  // fewer threads than that, a new connection would wait behind idle ones,
  // which no picture host makes it do.
  server_.new_task_queue = [] { return new httplib::ThreadPool(256); };
  server_.set_keep_alive_timeout(keepAliveSeconds_);
  server_.set_keep_alive_max_count(100000);
  // Headers and body go out in separate writes; without this every answer
  // waits for the client's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
  server_.set_read_timeout(5, 0);
  server_.set_write_timeout(5, 0);
  auto handler = [this](const Request& req, Response& res) { Dispatch(req, res); };
  // The server's own routing is bypassed with catch-all patterns; RunRoute does the matching under
  // mutex_, so routes can be added while the server runs. HEAD requests arrive through the Get
  // handler.
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Patch(".*", handler);
  server_.Delete(".*", handler);
  server_.Options(".*", handler);
}

namespace {

// cpp-httplib listens with a backlog of 5: a burst of new connections (a
// run's first pictures) would lose their first packets and wait a second for
// the kernel's retry, which no picture host makes a client do. Listening
// again on the same socket only raises the backlog.
void WidenBacklog(int port) {
  std::error_code ec;
  // On Linux this folder lists the process's open descriptors by number, which finds the listening
  // socket without the library handing it out. If the folder can't be opened, the loop has no
  // entries and the backlog stays as it was.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    int listening = 0;
    socklen_t size = sizeof listening;
    // Skips descriptors that aren't sockets, for which getsockopt fails, and sockets that aren't
    // listening. The port test below then leaves other servers in the same process alone.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
      continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port)
      ::listen(fd, 1024);
  }
}

}  // namespace

// Port 0 lets the system choose a free one. Binding happens on the caller's thread, so a taken
// port is reported as false at once and port_ is set before the server thread begins.
bool FakeSite::Start(int port) {
  Configure();
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
  } else {
    if (!server_.bind_to_port("127.0.0.1", port)) return false;
    port_ = port;
  }
  // Done between binding and accepting, so the first burst of connections already meets the longer
  // queue.
  WidenBacklog(port_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // Waits at most about a second (500 × 2 ms) for the accept loop, so a caller that gets true can
  // send requests right away.
  for (int i = 0; i < 500 && !server_.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server_.is_running();
}

void FakeSite::Stop() {
  {
    // The flag changes under the mutex so that a waiter can't test it, miss the notification and
    // then sleep on.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Sleeping answers are woken before the server is stopped. Otherwise the join below could wait
  // for a worker held in a hang, up to kHangLimit.
  changed_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeSite::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeSite::Url(const std::string& path) const { return BaseUrl() + path; }

// Later registrations win, since RunRoute searches from the newest route back. The pattern has to
// match the whole path, without the query.
FakeSite& FakeSite::Get(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"GET", std::regex(pattern), std::move(handler)});
  return *this;
}

FakeSite& FakeSite::Post(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"POST", std::regex(pattern), std::move(handler)});
  return *this;
}

FakeSite& FakeSite::Any(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  // An empty method is the wildcard RunRoute looks for.
  routes_.push_back({"", std::regex(pattern), std::move(handler)});
  return *this;
}

// RunRoute compares the host with the request's Host header in lower case and without its port, so
// it must be given that way, such as "today.localhost".
FakeSite& FakeSite::AnyOnHost(const std::string& host, const std::string& pattern,
                              Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"", std::regex(pattern), std::move(handler), host});
  return *this;
}

int FakeSite::VerificationPasses() const {
  std::lock_guard lock(mutex_);
  return verificationPasses_;
}

void FakeSite::SetKnobs(Knobs knobs) {
  std::lock_guard lock(mutex_);
  knobs_ = std::move(knobs);
}

// Replaces the path's earlier knobs as a whole; nothing of them is merged in.
void FakeSite::SetPathKnobs(const std::string& path, Knobs knobs) {
  std::lock_guard lock(mutex_);
  pathKnobs_[path] = std::move(knobs);
}

void FakeSite::SetPrefixKnobs(const std::string& prefix, Knobs knobs) {
  std::lock_guard lock(mutex_);
  prefixKnobs_[prefix] = std::move(knobs);
}

void FakeSite::ClearKnobs() {
  std::lock_guard lock(mutex_);
  knobs_.reset();
  pathKnobs_.clear();
  prefixKnobs_.clear();
}

std::vector<LoggedRequest> FakeSite::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FakeSite::RequestCount() const {
  std::lock_guard lock(mutex_);
  return log_.size();
}

std::optional<LoggedRequest> FakeSite::LastRequest() const {
  std::lock_guard lock(mutex_);
  if (log_.empty()) return std::nullopt;
  return log_.back();
}

void FakeSite::ClearRequests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// The count is the total in the log since the last ClearRequests, not the number still to come, so
// the call returns true at once if enough are already there. False means the timeout passed.
bool FakeSite::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

void FakeSite::WaitUntilStopped(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Log notifies the same condition variable, and the predicate keeps those wake-ups from cutting
  // a delay short. Only Stop or the time limit ends the wait.
  changed_.wait_for(lock, limit, [&] { return stopping_; });
}

void FakeSite::Log(const Request& req) {
  LoggedRequest entry;
  entry.method = req.method;
  entry.target = req.target;
  entry.path = req.path;
  entry.requestLine = req.method + " " + req.target + " " + req.version;
  entry.headers = SentHeaders(req.headers);
  entry.body = req.body;
  entry.remotePort = req.remote_port;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }
  changed_.notify_all();
}

// The first source that applies is used whole: the query's general knobs, the query's body knobs,
// the exact path, the longest matching prefix, then the site-wide knobs. Nothing is merged, so
// fake_status=500 on a path with a latency knob answers without that latency. The result is a
// copy, and later knob changes don't touch an answer under way.
Knobs FakeSite::KnobsFor(const Request& req) const {
  static const char* const kQueryKnobs[] = {
      "fake_status",        "fake_delay_ms", "fake_set_cookie", "fake_header", "fake_redirect",
      "fake_redirect_code", "fake_empty",    "fake_cut_after",  "fake_hang",   "fake_verify"};
  bool fromQuery = std::any_of(std::begin(kQueryKnobs), std::end(kQueryKnobs),
                               [&](const char* key) { return req.has_param(key); });
  if (fromQuery) {
    Knobs knobs;
    knobs.status = static_cast<int>(ToSize(req.get_param_value("fake_status")));
    knobs.latency = std::chrono::milliseconds(ToSize(req.get_param_value("fake_delay_ms")));
    for (std::size_t i = 0; i < req.get_param_value_count("fake_set_cookie"); ++i)
      knobs.setCookies.push_back(req.get_param_value("fake_set_cookie", i));
    for (std::size_t i = 0; i < req.get_param_value_count("fake_header"); ++i)
      knobs.extraHeaders.push_back(req.get_param_value("fake_header", i));
    knobs.redirectTo = req.get_param_value("fake_redirect");
    // Read only when present, so that the default code in Knobs stands otherwise.
    if (req.has_param("fake_redirect_code"))
      knobs.redirectCode = static_cast<int>(ToSize(req.get_param_value("fake_redirect_code")));
    // For the flags mere presence counts: fake_empty=0 empties the body too.
    knobs.emptyBody = req.has_param("fake_empty");
    // Left unset when absent, because 0 is a real value here: the connection drops before the
    // first body byte.
    if (req.has_param("fake_cut_after"))
      knobs.cutAfter = ToSize(req.get_param_value("fake_cut_after"));
    knobs.hang = req.has_param("fake_hang");
    knobs.verification = req.has_param("fake_verify");
    return knobs;
  }
  if (req.has_param("fake_drip_bps") || req.has_param("fake_stream_bytes") ||
      req.has_param("fake_gzip_bomb")) {
    Knobs knobs;
    knobs.dripBytesPerSecond = static_cast<int>(ToSize(req.get_param_value("fake_drip_bps")));
    knobs.streamBytes = ToSize(req.get_param_value("fake_stream_bytes"));
    knobs.gzipBombBytes = ToSize(req.get_param_value("fake_gzip_bomb"));
    knobs.gzipBombRaw = req.has_param("fake_gzip_bomb_raw");
    return knobs;
  }
  std::lock_guard lock(mutex_);
  if (auto it = pathKnobs_.find(req.path); it != pathKnobs_.end()) return it->second;
  const Knobs* longest = nullptr;
  std::size_t length = 0;
  for (const auto& [prefix, knobs] : prefixKnobs_) {
    // With prefixes "/a" and "/a/b", the path "/a/b/c" takes the knobs of "/a/b", whatever order
    // the map yields them in.
    if (req.path.rfind(prefix, 0) == 0 && (!longest || prefix.size() > length)) {
      longest = &knobs;
      length = prefix.size();
    }
  }
  if (longest) return *longest;
  return knobs_.value_or(Knobs{});
}

// Starts a new measurement: paths beginning with the prefix are counted as matching, the rest as
// others. Requests that entered before counting was first switched on carry no counter and stay
// out of the figures.
void FakeSite::CountInFlight(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  inFlightPrefix_ = prefix;
  countInFlight_ = true;
  peaks_ = {};
  // The folders' counts stay: a request being answered now holds on to its own.
  inFlight_.matching = inFlight_.others = 0;
}

InFlightPeaks FakeSite::PeakInFlight() const {
  std::lock_guard lock(mutex_);
  return peaks_;
}

int FakeSite::InFlightNow() const {
  std::lock_guard lock(mutex_);
  return inFlight_.matching + inFlight_.others;
}

void FakeSite::Dispatch(const Request& req, Response& res) {
  // Logged before any delay or hang, so WaitForRequests sees a request whose answer is still held
  // back.
  Log(req);
  int* counter = nullptr;
  int* folderCounter = nullptr;
  unsigned long long number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++answered_;
    if (countInFlight_) {
      const bool matching = req.path.rfind(inFlightPrefix_, 0) == 0;
      counter = matching ? &inFlight_.matching : &inFlight_.others;
      int& peak = matching ? peaks_.matching : peaks_.others;
      // The request counts itself before the comparison: as the third in flight it raises the
      // counter to 3 and the peak to at least 3.
      peak = std::max(peak, ++*counter);
      const std::size_t slash = req.path.rfind('/');
      // "/img/a.jpg" belongs to folder "/img", and "/a.jpg" to "/".
      const std::string folder =
          slash == 0 || slash == std::string::npos ? "/" : req.path.substr(0, slash);
      folderCounter = &inFlight_.byFolder[folder];  // map nodes stay where they are
      int& folderPeak = peaks_.byFolder[folder];
      folderPeak = std::max(folderPeak, ++*folderCounter);
    }
  }
  // Takes the request out of the counts on whichever return Dispatch leaves by. Bodies from a
  // content provider are sent after that, so their sending time isn't counted.
  struct Leave {
    FakeSite* site;
    int* counter;
    int* folderCounter;
    ~Leave() {
      if (!counter) return;
      std::lock_guard lock(site->mutex_);
      --*counter;
      --*folderCounter;
    }
  } leave{this, counter, folderCounter};

  Knobs knobs = KnobsFor(req);
  // Comes before everything else a knob can do; a hanging answer holds its worker until Stop or
  // the limit and then gives 503.
  if (knobs.hang) {
    WaitUntilStopped(kHangLimit);
    res.status = 503;
    return;
  }
  auto latency = knobs.latency;
  if (knobs.jitter.count() > 0 || knobs.stallsPerThousand > 0) {
    // The same spread on every run: a splitmix of the answer's number.
    unsigned long long x = number * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const long long span = knobs.jitter.count();
    // The remainder minus span spreads evenly around zero: a jitter of 50 ms gives x % 101 - 50,
    // from -50 to 50. A sum that falls to zero or below simply means no wait.
    if (span > 0)
      latency += std::chrono::milliseconds(static_cast<long long>(x % (2 * span + 1)) - span);
    // Draws on the upper bits, apart from the jitter's remainder. With stallsPerThousand at 5, the
    // draws 0 to 4 out of 1000 get the extra stall.
    if (static_cast<int>((x >> 32) % 1000) < knobs.stallsPerThousand) latency += knobs.stall;
  }
  if (latency.count() > 0) WaitUntilStopped(latency);

  // A redirect or verification knob answers in place of the route, whose handler then doesn't run.
  // The alternatives below are tried in order, and each returns false to pass the request on.
  if (!knobs.redirectTo.empty()) {
    res.set_redirect(knobs.redirectTo, knobs.redirectCode);
  } else if (knobs.verification) {
    res.set_content(VerificationPageHtml(), "text/html; charset=utf-8");
  } else if (!RunRoute(req, res) && !RunBuiltIn(req, res) && !ServeFile(req, res)) {
    res.status = 404;
    res.set_content("not found", "text/plain");
  }

  // A body from a provider isn't in memory and can't be rewritten. The test sees the route's own
  // status, because the status knob comes afterwards: a page forced to 500 is still reformatted.
  if (reformat_ != JsonFormat::AsIs && res.status == 200 && !res.content_provider_)
    res.body = ReformatBody(res.body, res.get_header_value("Content-Type"), reformat_);
  if (knobs.status != 0) res.status = knobs.status;
  // emplace adds to the multimap, so several cookies, and any the route set itself, go out as
  // separate headers.
  for (const auto& cookie : knobs.setCookies) res.headers.emplace("Set-Cookie", cookie);
  for (const auto& line : knobs.extraHeaders) {
    std::string name, value;
    SplitHeaderLine(line, name, value);
    res.headers.emplace(name, value);
  }
  if (knobs.emptyBody) {
    res.body.clear();
    // A route may have answered through a provider instead of the body string, so that has to be
    // dropped as well.
    res.content_provider_ = nullptr;
    res.content_length_ = 0;
  }
  if (knobs.cutAfter) {
    std::string body = res.body;
    // The announced length is at least one more than what is sent, so the client can always notice
    // the cut. A 100-byte body cut after 10 announces 100 and sends 10; a 5-byte body announces 11
    // and sends 10, filled up with 'x'.
    CutBody(res, body, std::max(body.size(), *knobs.cutAfter + 1), *knobs.cutAfter);
  }
  ApplyHostileBody(knobs, res);
}

void FakeSite::ApplyHostileBody(const Knobs& knobs, Response& res) {
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "text/html";
  // Just one of the three body knobs takes effect, in the order stream, bomb, drip. All use
  // chunked encoding, so the client learns no length in advance.
  if (knobs.streamBytes > 0) {
    res.body.clear();
    res.set_chunked_content_provider(
        type, [size = knobs.streamBytes](std::size_t offset, httplib::DataSink& sink) {
          static const std::string chunk(64 * 1024, 'x');
          if (offset >= size) {
            sink.done();
            return true;
          }
          // The last piece is shortened to fit: 100000 bytes go out as 65536 and then 34464.
          return sink.write(chunk.data(), std::min<std::uint64_t>(chunk.size(), size - offset));
        });
  } else if (knobs.gzipBombBytes > 0) {
    res.body.clear();
    // Raw sends the gzip bytes as a plain download, so inflating is left to the code that opens
    // the file. Otherwise Content-Encoding invites the HTTP client to inflate the body itself.
    if (knobs.gzipBombRaw)
      type = "application/octet-stream";
    else
      res.set_header("Content-Encoding", "gzip");
    // The provider runs after this function has returned, so the bomb and the piece counter live
    // on the heap and are shared with it.
    auto bomb = std::make_shared<GzipBomb>(knobs.gzipBombBytes);
    auto next = std::make_shared<std::uint64_t>(0);
    res.set_chunked_content_provider(type, [bomb, next](std::size_t, httplib::DataSink& sink) {
      const std::string* piece = bomb->Piece((*next)++);
      if (!piece) {
        sink.done();
        return true;
      }
      return sink.write(piece->data(), piece->size());
    });
  } else if (knobs.dripBytesPerSecond > 0) {
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    // One byte goes out per pause: a rate of 10 waits 100 ms, and rates above 1000 divide down to
    // no pause at all.
    const auto pause = std::chrono::milliseconds(1000 / knobs.dripBytesPerSecond);
    res.set_chunked_content_provider(
        type, [this, body, pause](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          {
            std::unique_lock lock(mutex_);
            // Waiting on stopping_ lets Stop break off a slow body midway; false then drops the
            // connection. The lock is released before the byte is written.
            if (changed_.wait_for(lock, pause, [&] { return stopping_; })) return false;
          }
          return sink.write(body->data() + offset, 1);
        });
  }
}

bool FakeSite::RunRoute(const Request& req, Response& res) {
  Handler handler;
  std::smatch matches;
  {
    std::lock_guard lock(mutex_);
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      // A GET route also answers HEAD.
      bool methodFits = it->method.empty() || it->method == req.method ||
                        (it->method == "GET" && req.method == "HEAD");
      if (!it->host.empty()) {
        std::string host = req.get_header_value("Host");
        host = host.substr(0, host.find(':'));
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (host != it->host) continue;
      }
      if (methodFits && std::regex_match(req.path, matches, it->pattern)) {
        // The handler is copied and called after the lock is released, so it may use methods of
        // this site that take mutex_ and doesn't hold up other requests.
        handler = it->handler;
        break;
      }
    }
  }
  if (!handler) return false;
  // The request belongs to the server's connection loop and is not const
  // there; the captures of our own pattern replace the catch-all's.
  const_cast<Request&>(req).matches = matches;
  handler(req, res);
  // -1 is the library's mark for "no status set". Dispatch needs a real 200 here to decide on
  // reformatting.
  if (res.status == -1) res.status = 200;
  return true;
}

// The form posts to the address at which RunBuiltIn calls PassVerification.
std::string VerificationPageHtml() {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>security-X5</title>"
         "</head><body><div id=\"nocaptcha\" class=\"nc-container\"></div>"
         "<form id=\"nc-form\" method=\"post\" action=\"/_____tmd_____/verify/?x5secdata=1\">"
         "<p>亲，小二正忙，滑动一下马上回来</p><button type=\"submit\">验证</button></form>"
         "</body></html>";
}

// Clears the verification flag in the site-wide and exact-path knobs; their other settings, such
// as latency, stay in force.
void FakeSite::PassVerification() {
  std::lock_guard lock(mutex_);
  ++verificationPasses_;
  if (knobs_) knobs_->verification = false;
  for (auto& [path, knobs] : pathKnobs_) knobs.verification = false;
}

// Reached only when no registered route took the request, so a route can replace any of these
// paths.
bool FakeSite::RunBuiltIn(const Request& req, Response& res) {
  static const std::regex kStatus("/status/(\\d{3})");
  static const std::regex kRedirect("/redirect/(\\d+)");
  static const std::regex kBytes("/bytes/(\\d+)");
  static const std::regex kCut("/cut/(\\d+)/(\\d+)");
  std::smatch m;
  const std::string& path = req.path;
  if (path == "/_____tmd_____/verify/") {
    PassVerification();
    res.set_content("<html><body>验证通过</body></html>", "text/html; charset=utf-8");
    return true;
  }
  if (path.rfind("/echo", 0) == 0) {
    // Request line, headers, blank line, body: the layout ParseEcho reads back.
    std::string text = req.method + " " + req.target + " " + req.version + "\r\n";
    for (const auto& [name, value] : SentHeaders(req.headers)) text += name + ": " + value + "\r\n";
    text += "\r\n" + req.body;
    res.set_content(text, "text/plain");
    return true;
  }
  if (std::regex_match(path, m, kStatus)) {
    // The pattern allows exactly three digits, so stoi can neither fail nor overflow.
    res.status = std::stoi(m[1]);
    res.set_content("status " + m[1].str(), "text/plain");
    return true;
  }
  if (std::regex_match(path, m, kRedirect)) {
    std::size_t left = ToSize(m[1]);
    // Counts down to /echo: /redirect/2 leads through /redirect/1 and /redirect/0, three redirects
    // in all.
    res.set_redirect(left == 0 ? "/echo" : "/redirect/" + std::to_string(left - 1));
    return true;
  }
  if (path == "/loop") {
    res.set_redirect("/loop");
    return true;
  }
  if (std::regex_match(path, m, kBytes)) {
    std::size_t size = std::min(ToSize(m[1]), kMaxBytes);
    // Unlike the streaming knob, this announces the full length, while the bytes still come from
    // one shared 64 KiB chunk.
    res.set_content_provider(size, "application/octet-stream",
                             [size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               static const std::string chunk(64 * 1024, 'x');
                               std::size_t n = std::min(chunk.size(), size - offset);
                               return sink.write(chunk.data(), n);
                             });
    return true;
  }
  if (path == "/cookies") {
    for (std::size_t i = 0; i < req.get_param_value_count("set"); ++i)
      res.headers.emplace("Set-Cookie", req.get_param_value("set", i));
    res.set_content("cookies", "text/plain");
    return true;
  }
  if (path == "/never") {
    WaitUntilStopped(kHangLimit);
    res.status = 503;
    return true;
  }
  if (std::regex_match(path, m, kCut)) {
    std::size_t announced = std::min(ToSize(m[1]), kMaxBytes);
    // /cut/100/40 announces 100 bytes and drops the connection after 40. More than announced is
    // never sent.
    std::size_t sent = std::min(ToSize(m[2]), announced);
    CutBody(res, std::string(), announced, sent);
    return true;
  }
  return false;
}

bool FakeSite::ServeFile(const Request& req, Response& res) {
  if (root_.empty() || (req.method != "GET" && req.method != "HEAD")) return false;
  // The leading slash must go, since joining an absolute path would replace root_. Normalizing
  // folds "a/../b" into "b", so a ".." that remains points above the root and is refused.
  auto relative = std::filesystem::path(req.path).relative_path().lexically_normal();
  for (const auto& part : relative)
    if (part == "..") return false;
  auto file = root_ / relative;
  std::error_code ec;
  // The overloads with an error code turn a failed lookup into "no such file", and so into a 404,
  // instead of an exception.
  if (std::filesystem::is_directory(file, ec)) file /= "index.html";
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  res.set_content(content.str(), MimeType(file));
  return true;
}

// Gives the first match in the echo's order, or "" if there is none.
std::string EchoedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return {};
}

std::size_t EchoedRequest::HeaderCount(const std::string& name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return EqualsIgnoreCase(h.first, name);
  }));
}

EchoedRequest ParseEcho(const std::string& echoBody) {
  EchoedRequest echo;
  // The first blank line ends the headers, so blank lines within the body stay part of it. Without
  // one, the whole text is read as headers and the body stays empty.
  auto end = echoBody.find("\r\n\r\n");
  std::string head = echoBody.substr(0, end);
  if (end != std::string::npos) echo.body = echoBody.substr(end + 4);
  std::size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    auto stop = head.find("\r\n", start);
    std::string line =
        head.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    if (first) {
      echo.requestLine = line;
      first = false;
    } else if (!line.empty()) {
      std::string name, value;
      SplitHeaderLine(line, name, value);
      echo.headers.emplace_back(name, value);
    }
    // The head was cut before its final line break, so the last header has none and ends the loop
    // here.
    if (stop == std::string::npos) break;
    start = stop + 2;
  }
  return echo;
}

}  // namespace plexomar::fakesite
