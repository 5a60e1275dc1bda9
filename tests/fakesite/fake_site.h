#pragma once
// The fake marketplace: a small HTTP server on 127.0.0.1 that serves fixture
// pages for tests, benchmarks and offline tries of the program.
//
//   plexomar::fakesite::FakeSite site;            // root folder optional
//   site.Start();                                 // port 0: a free port is picked
//   site.Get("/offer/(\\d+)\\.html", [](const Request& req, Response& res) {...});
//   Fetch(PageRequest(site.Url("/offer/1.html"))) ...
//   site.Requests()                               // what the program really sent
//
// Answer order for each request: the hang and latency knobs, then a redirect
// knob (which replaces the answer), else the test's own routes (the latest
// registration of a matching pattern wins, so a test can shadow a built-in
// route), then the built-in routes, then files below the root folder, else
// 404. The knobs that change an answer (status, extra headers and Set-Cookie
// lines, empty body, cut body) are applied last, to whatever produced it.
//
// The server reads no body of a HEAD request: a HEAD that carries one spoils
// the rest of its connection.
//
// Knobs come from three places; the first that has any is used as a whole:
//   1. knobs in the query string of the request (for people and scripts using
//      the executable): fake_status=N, fake_delay_ms=N, fake_set_cookie=LINE
//      (repeatable), fake_header=LINE (repeatable), fake_redirect=URL,
//      fake_redirect_code=N, fake_empty=1, fake_cut_after=N, fake_hang=1,
//      fake_verify=1, fake_drip_bps=N, fake_stream_bytes=N, fake_gzip_bomb=N,
//      fake_gzip_bomb_raw=1
//      (URL-encode values that hold '=' or '&');
//   2. SetPathKnobs(path, knobs) for one exact path;
//   3. SetPrefixKnobs(prefix, knobs) for the paths that start with prefix
//      (the longest prefix that fits);
//   4. SetKnobs(knobs) for every request.
//
// Built-in routes (any method):
//   /echo...              the request as received: request line, header lines,
//                         an empty line, the body (CRLF line ends). Headers come
//                         in the server's order (sorted by name, case-insensitive),
//                         not the client's.
//   /status/N             answers status N with a short body.
//   /redirect/N           N redirects in a row, then /echo.
//   /loop                 redirects to itself for ever.
//   /bytes/N              N bytes of 'x' (N up to 256 MB).
//   /cookies?set=a%3D1&set=b%3D2   one Set-Cookie line per set parameter
//                         (URL-encode the values: '=' would split them).
//   /never                an answer that never comes (until Stop()).
//   /cut/N/M              announces N bytes, sends M, closes the connection.
//   /_____tmd_____/verify/  where the verification page's form posts: passing
//                         the check, it clears every verification knob
//                         (as PassVerification()).
//
// Thread-safety: every public member may be called while the server runs.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fakesite/json_reformat.h"

namespace plexomar::fakesite {

using Request = httplib::Request;
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;

/// Test controls for answers. Defaults change nothing.
struct Knobs {
  std::chrono::milliseconds latency{0};  // wait before answering
  std::chrono::milliseconds jitter{0};   // latency varies by up to this either way
  int stallsPerThousand = 0;             // answers that wait `stall` longer besides
  std::chrono::milliseconds stall{0};
  int status = 0;                         // forced status; 0 = the handler's
  std::vector<std::string> setCookies;    // extra "Set-Cookie:" values, one line each
  std::vector<std::string> extraHeaders;  // extra "Name: value" lines
  std::string redirectTo;                 // answer with a redirect to this address
  int redirectCode = 302;
  bool emptyBody = false;               // drop the body (status and headers stay)
  std::optional<std::size_t> cutAfter;  // send this many body bytes, then close
  bool hang = false;                    // never answer (until Stop())
  bool verification = false;  // answer with the marketplace's verification page instead
  // Hostile answers, each replacing the body (the first that is set wins):
  std::uint64_t streamBytes = 0;    // this many bytes made on the fly, no length announced
  std::uint64_t gzipBombBytes = 0;  // gzip of this many zero bytes (about 1/1000 on the wire)
  bool gzipBombRaw = false;         // the bomb as the body itself, not as Content-Encoding
  int dripBytesPerSecond = 0;       // the body trickles out at this rate
};

/// The verification (slider check) page the marketplace answers crawlers with,
/// built from the signs the program looks for.
std::string VerificationPageHtml();

/// The most requests answered at once since the counting began: of the paths
/// that start with the given prefix (a picture host's, say), and of the rest.
struct InFlightPeaks {
  int matching = 0;
  int others = 0;
  /// By the folder of the path ("/offer" for "/offer/1.html"): the demo
  /// shop's hosts each have folders of their own, so this is the most any
  /// one host was answering at once.
  std::map<std::string, int> byFolder;
};

/// One request as the server received it.
struct LoggedRequest {
  std::string method;
  std::string target;        // path with query, as sent
  std::string path;          // decoded path
  std::string requestLine;   // "GET /x?y HTTP/1.1"
  httplib::Headers headers;  // case-insensitive multimap
  std::string body;
  int remotePort = 0;

  /// First value of a header, "" when absent.
  std::string Header(const std::string& name) const;
  /// How many lines of that header arrived.
  std::size_t HeaderCount(const std::string& name) const;
};

class FakeSite {
 public:
  /// root: folder whose files are served by path (may be empty: no files).
  explicit FakeSite(std::filesystem::path root = {});
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  /// Listens on 127.0.0.1:port (0 = a free port) on a thread of its own.
  /// False when the port cannot be bound.
  bool Start(int port = 0);
  /// Wakes hanging answers, stops listening and joins the server thread.
  void Stop();

  int port() const { return port_; }
  /// "http://127.0.0.1:PORT"
  std::string BaseUrl() const;
  /// BaseUrl() + path (path starts with '/').
  std::string Url(const std::string& path) const;

  /// Routes of the test; pattern is a regular expression matched against the
  /// whole path (captures land in req.matches). Later registrations win.
  FakeSite& Get(const std::string& pattern, Handler handler);  // GET and HEAD
  FakeSite& Post(const std::string& pattern, Handler handler);
  /// Any method.
  FakeSite& Any(const std::string& pattern, Handler handler);
  /// Any method, only for requests whose Host (without port, lower case) is
  /// host: a second shop on the same server ("today.localhost").
  FakeSite& AnyOnHost(const std::string& host, const std::string& pattern, Handler handler);

  void SetKnobs(Knobs knobs);
  /// The user passed the check: no knob answers with the verification page any more.
  void PassVerification();
  /// How many times the check was passed since the start.
  int VerificationPasses() const;
  void SetPathKnobs(const std::string& path, Knobs knobs);
  void SetPrefixKnobs(const std::string& prefix, Knobs knobs);
  void ClearKnobs();

  std::vector<LoggedRequest> Requests() const;
  std::size_t RequestCount() const;
  std::optional<LoggedRequest> LastRequest() const;
  void ClearRequests();
  /// Waits until at least count requests arrived; false on time-out.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

  /// Counts requests in flight from now on, apart for paths starting with prefix.
  void CountInFlight(const std::string& prefix);
  InFlightPeaks PeakInFlight() const;
  /// Requests being answered at this moment (both kinds).
  int InFlightNow() const;

  /// Every answer that holds JSON (a JSON body, a JSONP call, a script's
  /// data object) is sent with that JSON written again in format; the data
  /// stays the same. Set before Start().
  void SetReformat(JsonFormat format) { reformat_ = format; }

  /// Idle keep-alive connections are closed after this long; Stop() waits for
  /// them at most this long. Set before Start().
  void SetKeepAliveSeconds(int seconds) { keepAliveSeconds_ = seconds; }

 private:
  struct Route {
    std::string method;  // "" = any
    std::regex pattern;
    Handler handler;
    std::string host = {};  // "" : any host
  };

  void Configure();
  void Dispatch(const Request& req, Response& res);
  Knobs KnobsFor(const Request& req) const;
  bool RunRoute(const Request& req, Response& res);
  bool RunBuiltIn(const Request& req, Response& res);
  bool ServeFile(const Request& req, Response& res);
  void WaitUntilStopped(std::chrono::milliseconds limit);
  void ApplyHostileBody(const Knobs& knobs, Response& res);
  void Log(const Request& req);

  std::filesystem::path root_;
  JsonFormat reformat_ = JsonFormat::AsIs;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  int keepAliveSeconds_ = 1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  int verificationPasses_ = 0;
  std::vector<Route> routes_;
  std::optional<Knobs> knobs_;
  std::map<std::string, Knobs> pathKnobs_;
  std::map<std::string, Knobs> prefixKnobs_;
  std::vector<LoggedRequest> log_;
  std::string inFlightPrefix_;
  bool countInFlight_ = false;
  InFlightPeaks inFlight_, peaks_;   // byFolder of inFlight_: those answering now
  unsigned long long answered_ = 0;  // numbers the answers for the latency spread
};

/// Text of the echo route parsed back: the request line, the header lines (in
/// the server's order) and the body.
struct EchoedRequest {
  std::string requestLine;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string Header(const std::string& name) const;  // case-insensitive; "" when absent
  std::size_t HeaderCount(const std::string& name) const;
};
EchoedRequest ParseEcho(const std::string& echoBody);

}  // namespace plexomar::fakesite
