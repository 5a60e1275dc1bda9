// Requests per second of the page request (Fetch) against plain libcurl: 2000 small GETs over
// loopback against the fake marketplace from 5 threads. The baseline reuses
// one easy handle per thread with a connection cache shared through a curl
// share and sends the same request headers; the ratio is the figure.
//
// Two more lines put the figure in context: the page request without the
// cookie store (the caller's cookies only) and libcurl with its own default headers.
// HTTP_BENCH_PORTS=1 first counts the connections each path opened.
//
//   http_bench [--requests N] [--threads N] [--rounds N] [--json FILE]
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakesite/fake_site.h"
#include "web/http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// The warm-up run in main fills this struct by position, so the field order matters: requests,
// threads, rounds, json.
struct Config {
  int requests = 2000;
  int threads = 5;
  int rounds = 3;
  std::string json;
};

// One mutex serves whatever kind of data libcurl names in the callback. That is enough here
// because connections are the only thing the share is told to hold.
std::mutex gConnLock;
void Lock(CURL*, curl_lock_data, curl_lock_access, void*) { gConnLock.lock(); }
void Unlock(CURL*, curl_lock_data, void*) { gConnLock.unlock(); }

// libcurl may deliver a body in several pieces, so the byte count adds up across calls. Returning
// anything other than the amount received would make libcurl abort the transfer.
size_t Discard(char*, size_t, size_t n, void* user) {
  *static_cast<std::size_t*>(user) += n;
  return n;
}

// Runs `perThread(index, count)` on every thread and returns requests per second.
template <typename Work>
double Measure(const Config& config, Work perThread) {
  std::vector<std::thread> threads;
  // Integer division drops the remainder, and the rate below counts only what ran: 2003 requests
  // on 5 threads gives 400 each, so 2000 are sent and 2000 are divided by the time.
  const int each = config.requests / config.threads;
  auto start = Clock::now();
  // The clock is already running, so thread start-up and each worker's own set-up count towards
  // the time. The index is captured by value because the loop changes it while threads start; the
  // other references stay valid until the joins.
  for (int t = 0; t < config.threads; ++t) threads.emplace_back([&, t] { perThread(t, each); });
  for (auto& thread : threads) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return each * config.threads / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  // Arguments are read as name and value pairs. An unknown name is skipped together with its
  // value, and a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--requests")) config.requests = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--threads")) config.threads = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) config.rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--json")) config.json = argv[i + 1];
  }
  // Done while the program has a single thread, before any worker creates an easy handle.
  curl_global_init(CURL_GLOBAL_ALL);
  plexomar::fakesite::FakeSite site;
  site.SetKeepAliveSeconds(5);
  // Both clients compare the received body length with this payload's size to decide whether a
  // request failed.
  const std::string payload(512, 'p');
  site.Get("/small", [&](const plexomar::fakesite::Request&, plexomar::fakesite::Response& res) {
    res.set_content(payload, "application/octet-stream");
  });
  if (!site.Start()) {
    std::fprintf(stderr, "cannot start the fake site\n");
    return 1;
  }
  const std::string url = site.Url("/small");

  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);

  // Atomic because all workers add to it at the same time.
  std::atomic<int> failures{0};
  auto plainWith = [&](bool sameHeaders, int count) {
    CURL* easy = curl_easy_init();
    std::size_t received = 0;
    curl_slist* headers = nullptr;
    if (sameHeaders) {
      // What the page request puts on the wire for this address.
      for (const char* line : {"Accept: */*", "Accept-Language: zh-cn",
                               "Content-Type: application/x-www-form-urlencoded", "Expect:"})
        headers = curl_slist_append(headers, line);
      // curl_slist_append copies the text, so the temporary string may go away. The list itself
      // must outlive the transfers and is freed only after the handle.
      headers = curl_slist_append(headers, ("Referer: " + url).c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy, CURLOPT_USERAGENT,
                       "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    }
    // The connections belong to the share, so they outlast this handle. Later rounds, with new
    // threads and handles, can reuse what the warm-up opened.
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    for (int i = 0; i < count; ++i) {
      // Without the reset the second good answer would count 1024 bytes against 512 and be taken
      // for a failure.
      received = 0;
      if (curl_easy_perform(easy) != CURLE_OK || received != payload.size()) ++failures;
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  };
  auto plain = [&](int, int count) { plainWith(true, count); };
  auto bare = [&](int, int count) { plainWith(false, count); };
  auto fetchWith = [&](bool withoutStore, int count) {
    for (int i = 0; i < count; ++i) {
      plexomar::Request request = plexomar::PageRequest(url);
      request.useCookieStore = !withoutStore;
      if (plexomar::Fetch(request).body.size() != payload.size()) ++failures;
    }
  };
  auto fetch = [&](int, int count) { fetchWith(false, count); };
  auto fetchMerged = [&](int, int count) { fetchWith(true, count); };

  // Warm both paths (connections, the cookie store, thread start-up).
  const Config warm{config.threads * 4, config.threads, 1, {}};
  // Four requests per thread: with 5 threads, 20 requests in all. Failures during warm-up are
  // wiped afterwards.
  Measure(warm, plain);
  Measure(warm, fetch);
  failures = 0;

  if (std::getenv("HTTP_BENCH_PORTS")) {
    site.ClearRequests();
    Measure(config, plain);
    std::vector<int> ports;
    // Requests on one open connection come from the same client port, so the distinct ports give
    // the number of connections. std::unique drops only neighbouring duplicates, hence the sort.
    for (const auto& r : site.Requests()) ports.push_back(r.remotePort);
    std::sort(ports.begin(), ports.end());
    std::printf("plain connections: %zu\n",
                std::unique(ports.begin(), ports.end()) - ports.begin());
    site.ClearRequests();
    Measure(config, fetch);
    ports.clear();
    for (const auto& r : site.Requests()) ports.push_back(r.remotePort);
    std::sort(ports.begin(), ports.end());
    std::printf("fetch connections: %zu\n",
                std::unique(ports.begin(), ports.end()) - ports.begin());
  }
  std::vector<double> plainRates, fetchRates, bareRates, mergedRates;
  // The four paths take turns within a round, so a slow spell of the machine does not fall on one
  // path alone.
  for (int round = 0; round < config.rounds; ++round) {
    plainRates.push_back(Measure(config, plain));
    fetchRates.push_back(Measure(config, fetch));
    bareRates.push_back(Measure(config, bare));
    mergedRates.push_back(Measure(config, fetchMerged));
  }
  // Takes a copy, so the sorting leaves the rates in round order for the JSON file. Three rounds
  // give the middle one; four give the third smallest.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double p = median(plainRates), f = median(fetchRates), b = median(bareRates),
         m = median(mergedRates);
  std::printf("%d GETs of %zu bytes, %d threads, median of %d rounds\n", config.requests,
              payload.size(), config.threads, config.rounds);
  std::printf("plain libcurl, same request headers:     %8.0f requests/s\n", p);
  // A ratio above 1 means the page request was faster than plain libcurl: 8000 against 10000
  // requests/s prints 0.80.
  std::printf("page request (program's cookie store):   %8.0f requests/s   ratio %.2f\n", f, f / p);
  std::printf("page request (own cookies, no store):    %8.0f requests/s   ratio %.2f\n", m, m / p);
  std::printf("plain libcurl, curl's default headers:   %8.0f requests/s\n", b);
  std::printf("failures: %d\n", failures.load());
  if (!config.json.empty()) {
    auto list = [](const std::vector<double>& v) {
      std::string text = "[";
      for (std::size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + std::to_string(v[i]);
      return text + "]";
    };
    std::ofstream out(config.json);
    out << "{\n  \"requests\": " << config.requests << ",\n  \"threads\": " << config.threads
        << ",\n  \"rounds\": " << config.rounds << ",\n  \"payload_bytes\": " << payload.size()
        << ",\n  \"failures\": " << failures.load() << ",\n  \"plain\": " << p
        << ",\n  \"fetch\": " << f << ",\n  \"fetch_merged\": " << m
        << ",\n  \"plain_default_headers\": " << b << ",\n  \"rounds_plain\": " << list(plainRates)
        << ",\n  \"rounds_fetch\": " << list(fetchRates) << "\n}\n";
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", config.json.c_str());
      return 1;
    }
  }
  site.Stop();
  // A share cannot be released while a handle still uses it; every worker has cleaned up its own
  // by now.
  curl_share_cleanup(share);
  // One failed request in any measured run makes the exit code 1, although the figures are still
  // printed.
  return failures.load() == 0 ? 0 : 1;
}
