#include "collect/default_fetchers.h"

#include <cstdlib>

#include "web/encoding.h"
#include "web/http_client.h"
#include "web/text_utils.h"

namespace plexomar {

namespace {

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
    if (line.rfind("HTTP/", 0) == 0) {
      std::size_t space = line.find(' ');
      status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
      location.clear();
    } else if (AsciiLower(line.substr(0, 9)) == "location:") {
      location = Trim(line.substr(9));
    }
  }
}

}  // namespace

std::string FetchWithHttp(const std::string& url) {
  WebRequest request;
  request.url = url;
  return HttpFetch(request);
}

std::string FetchWithComHttp(const std::string& url) {
  ComRequest request;
  request.url = url;
  return ComHttpFetch(request);
}

// The answer's bytes with what its last status line and Content-Type say.
template <typename Request, typename Fetch>
FetchedPage FetchedAnswer(const std::string& url, const CancelToken* cancel, Fetch fetch) {
  Request request;
  request.url = url;
  request.cancel = cancel;
  FetchedPage page{fetch(request), url, ResponseContentType(request.responseHeaders)};
  std::string location;
  ReadRedirect(request.responseHeaders, page.status, location);
  return page;
}

FetchedPage FetchPageWithHttp(const std::string& url) {
  return FetchedAnswer<WebRequest>(url, nullptr, [](WebRequest& r) { return HttpFetch(r); });
}

FetchedPage FetchPageWithComHttp(const std::string& url) {
  return FetchedAnswer<ComRequest>(url, nullptr, [](ComRequest& r) { return ComHttpFetch(r); });
}

ItemFetchers CancellableItemFetchers(CancelTokenPtr cancel) {
  return {[cancel](const std::string& url) {
            return FetchedAnswer<WebRequest>(url, cancel.get(),
                                             [](WebRequest& r) { return HttpFetch(r); });
          },
          [cancel](const std::string& url) {
            return FetchedAnswer<ComRequest>(url, cancel.get(),
                                             [](ComRequest& r) { return ComHttpFetch(r); });
          }};
}

FetchedPage FetchFollowingRedirects(const std::string& url) {
  FetchedPage page{{}, url};
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    WebRequest request;
    request.url = page.finalUrl;
    request.noRedirect = true;
    page.bytes = HttpFetch(request);
    page.contentType = ResponseContentType(request.responseHeaders);
    int status = 0;
    std::string location;
    ReadRedirect(request.responseHeaders, status, location);
    if (status < 300 || status >= 400 || location.empty()) return page;
    page.finalUrl = ResolveAddress(page.finalUrl, location);
  }
  page.bytes.clear();  // a redirect loop shows nothing
  return page;
}

}  // namespace plexomar
