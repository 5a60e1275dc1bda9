// The header lines each client adds to a request: the habits of the clients
// the program has always spoken as, kept because the marketplace's servers
// have always seen them.
#include <string_view>
#include <utility>
#include <vector>

#include "web/request_forms.h"
#include "web/text_utils.h"

namespace plexomar::web_detail {
namespace {

constexpr std::string_view kIe9Agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr std::string_view kIe6Agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The agent the simple client announced of its own accord.
constexpr std::string_view kSimpleAgent =
    "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";
constexpr std::string_view kLongAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

bool Names(std::string_view headers, std::string_view name) {
  return FindText(headers, name, 0, true) != std::string_view::npos;
}

// Headers set one by one replace an earlier value of the same name, as the
// clients' set-header calls did.
class HeaderSet {
 public:
  void Set(std::string name, std::string value) {
    for (auto& [existing, old] : entries_) {
      if (AsciiLower(existing) == AsciiLower(name)) {
        old = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(name), std::move(value));
  }
  void SetLines(std::string_view text) {
    for (const auto& line : HeaderLinesOf(text)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = Trim(std::string_view(line).substr(0, colon));
      if (!name.empty()) Set(name, Trim(std::string_view(line).substr(colon + 1)));
    }
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : entries_) lines.push_back(name + ": " + value);
    return lines;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

std::string UserAgentOf(std::string_view headers) {
  if (!Contains(headers, "User-Agent:")) return std::string(kIe9Agent);
  std::string agent = Trim(TextBetween(headers, "User-Agent:", "\r\n"));
  if (agent.empty()) {
    auto colon = headers.find(':');
    agent = Trim(headers.substr(colon + 1));
  }
  // The agent goes into a header line of its own.
  return agent.substr(0, agent.find_first_of("\r\n"));
}

// Cookie lines travel as one Cookie header together with the store's cookies
// for the address, as the platform's client coalesced them.
void AddPageHeaders(const Request& request, TransferSpec& spec) {
  spec.userAgent = UserAgentOf(request.headers);
  for (auto& line : HeaderLinesOf(CompletedHeaders(request))) {
    if (line.find(':') == std::string::npos) continue;
    // A bare "User-Agent:" would make curl send no agent at all; the agent
    // worked out above goes in its place.
    if (line.rfind("User-Agent:", 0) == 0 && Trim(std::string_view(line).substr(11)).empty())
      continue;
    if (line.rfind("Cookie:", 0) == 0) {
      std::string value = Trim(std::string_view(line).substr(7));
      if (value.empty()) continue;
      if (!spec.cookieHeader.empty()) spec.cookieHeader += "; ";
      spec.cookieHeader += value;
    } else {
      spec.headers.push_back(std::move(line));
    }
  }
}

void AddScriptedHeaders(const Request& request, TransferSpec& spec) {
  HeaderSet headers;
  if (!request.cookies.empty()) headers.Set("Cookie", request.cookies);
  headers.SetLines(CompletedHeaders(request));
  spec.headers = headers.Lines();
}

void AddSimpleHeaders(const Request& request, TransferSpec& spec) {
  spec.userAgent = kSimpleAgent;
  HeaderSet headers;
  headers.Set("Referrer", request.url);
  headers.Set("Accept", std::string(kLongAccept));
  headers.Set("Accept-Language", "zh-cn");
  headers.Set("Content-Type", std::string(kFormType));
  if (!request.cookies.empty()) headers.Set("Cookie", request.cookies);
  headers.SetLines(request.headers);
  spec.headers = headers.Lines();
}

void AddTimedHeaders(const Request& request, TransferSpec& spec) {
  std::string headers = request.headers;
  // The defaults are appended as whole lines; a last line without its CRLF
  // would swallow the first of them.
  if (!headers.empty() && headers.back() != '\n') headers += "\r\n";
  if (!Names(headers, "Accept:")) headers += "Accept: " + std::string(kLongAccept) + "\r\n";
  if (!Names(headers, "Referer:")) headers += "Referer: " + request.url + "\r\n";
  if (!Names(headers, "Accept-Language:")) headers += "Accept-Language: zh-cn\r\n";
  const bool post = request.method == Method::Post;
  if (post && !request.body.empty()) {
    if (!Names(headers, "Content-Type:"))
      headers += "Content-Type: " + std::string(kFormType) + "\r\n";
    headers += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  } else if (post && !Names(headers, "Content-Type:")) {
    headers += "Content-Type:\r\n";  // keeps curl from adding its form type
  }
  spec.headers = HeaderLinesOf(headers);
  spec.userAgent = kIe6Agent;
  spec.cookieHeader = request.cookies;
}

}  // namespace

std::string CompletedHeaders(const Request& request) {
  std::string text = request.headers;
  auto add = [&text](std::string_view name, const std::string& line) {
    if (Contains(text, name)) return;
    if (!text.empty()) text += "\r\n";
    text += line;
  };
  add("Accept:", "Accept: */*");
  add("Referer:", "Referer: " + request.url);
  add("Accept-Language:", "Accept-Language: zh-cn");
  if (request.client == Client::Scripted)
    add("User-Agent:", "User-Agent: " + std::string(kIe9Agent));
  add("Content-Type:", "Content-Type: " + std::string(kFormType));
  if (request.client == Client::Page && !request.cookies.empty())
    text += "\r\nCookie: " + request.cookies;
  return text;
}

void AddClientHeaders(const Request& request, TransferSpec& spec) {
  switch (request.client) {
    case Client::Page:
      return AddPageHeaders(request, spec);
    case Client::Scripted:
      return AddScriptedHeaders(request, spec);
    case Client::Simple:
      return AddSimpleHeaders(request, spec);
    case Client::Timed:
      return AddTimedHeaders(request, spec);
    case Client::Plain:
      break;
  }
  spec.headers = HeaderLinesOf(request.headers);
  spec.cookieHeader = request.cookies;
}

}  // namespace plexomar::web_detail
