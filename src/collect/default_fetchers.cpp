/*
 * Sends an address as one of two kinds of request, PageRequest or ScriptedRequest, and repacks the
 * outcome of Fetch as bare body text or as a FetchedPage. The pair made for a single add takes the
 * same path but carries a cancel token into the request. The redirect-following variant turns the
 * client's own redirects off and walks the Location values itself, which is how it learns the
 * address the page came from.
 */
#include "collect/default_fetchers.h"

#include <cstdlib>

#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

// Counted from hop 0, so at most 11 requests go out: the first and ten redirects.
constexpr int kMaxRedirects = 10;

// Status code of the last status line and the Location value of a raw header block.
void ReadRedirect(const std::string& headers, int& status, std::string& location) {
  status = 0;
  location.clear();
  std::size_t pos = 0;
  while (pos < headers.size()) {
    std::size_t end = headers.find('\n', pos);
    if (end == std::string::npos) end = headers.size();
    std::string line = Trim(std::string_view(headers).substr(pos, end - pos));
    pos = end + 1;
    // Each status line starts a new answer and clears location, so a Location from an earlier
    // answer is not paired with the last status.
    if (line.rfind("HTTP/", 0) == 0) {
      std::size_t space = line.find(' ');
      // "HTTP/1.1 302 Found" gives 302, as atoi stops at the blank after the digits.
      status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
      location.clear();
    } else if (AsciiLower(line.substr(0, 9)) == "location:") {
      location = Trim(line.substr(9));
    }
  }
}

}  // namespace

std::string FetchWithHttp(const std::string& url) { return Fetch(PageRequest(url)).body; }

std::string FetchWithComHttp(const std::string& url) { return Fetch(ScriptedRequest(url)).body; }

// The answer's bytes with its status, its Content-Type and why none came.
FetchedPage FetchedAnswer(Request request, const CancelToken* cancel) {
  request.cancel = cancel;
  RequestOutcome answer = Fetch(request);
  // finalUrl is the address asked for, whatever redirects the client followed.
  FetchedPage page{std::move(answer.body), request.url, std::move(answer.contentType),
                   answer.failure};
  page.status = static_cast<int>(answer.status);
  return page;
}

FetchedPage FetchPageWithHttp(const std::string& url) {
  return FetchedAnswer(PageRequest(url), nullptr);
}

FetchedPage FetchPageWithComHttp(const std::string& url) {
  return FetchedAnswer(ScriptedRequest(url), nullptr);
}

ItemFetchers CancellableItemFetchers(CancelTokenPtr cancel) {
  // Each function holds its own copy of the pointer, since the parameter is gone by the time they
  // run.
  return {[cancel](const std::string& url) { return FetchedAnswer(PageRequest(url), cancel.get()); },
          [cancel](const std::string& url) {
            return FetchedAnswer(ScriptedRequest(url), cancel.get());
          }};
}

FetchedPage FetchFollowingRedirects(const std::string& url) {
  FetchedPage page{{}, url};
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    Request request = PageRequest(page.finalUrl);
    request.followRedirects = false;
    RequestOutcome answer = Fetch(request);
    page.bytes = std::move(answer.body);
    page.contentType = std::move(answer.contentType);
    page.failure = answer.failure;
    int status = 0;
    std::string location;
    ReadRedirect(answer.headers, status, location);
    // An answer without headers leaves status 0 and returns here too, with its failure filled in.
    if (status < 300 || status >= 400 || location.empty()) return page;
    page.finalUrl = ResolveAddress(page.finalUrl, location);
  }
  page.bytes.clear();  // a redirect loop shows nothing
  return page;
}

}  // namespace plexomar
