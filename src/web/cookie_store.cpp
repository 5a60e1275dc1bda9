/*
 * Keeps the program's cookies inside a curl share and reaches them through one easy handle
 * attached to it. Changes go in as Netscape cookie lines, and reads ask curl for its list and
 * parse the same form back, so no second copy is held here. Open loads a saved file through that
 * path and arranges a save at exit. Setting or clearing cookies applies the change under the mutex
 * and then calls NoteChanged, which saves at most about every two seconds. The mutex guards the
 * handle, the file path and the save state, while separate locks serve curl's own use of the
 * share.
 */
#include "web/cookie_store.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "web/curl_global.h"
#include "web/private_file.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// One mutex for each kind of shared data, indexed by curl's own enum, so a DNS lookup need not
// wait for cookie work.
std::array<std::mutex, CURL_LOCK_DATA_LAST> gShareLocks;

// The access mode is ignored: readers lock exclusively too, and UnlockShare can release without
// knowing the mode.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  gShareLocks[static_cast<std::size_t>(data)].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
  gShareLocks[static_cast<std::size_t>(data)].unlock();
}

// Wall-clock time, since it is compared with cookie expiry times counted from the epoch.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Tabs and line breaks would break the file's one-cookie-per-line form.
std::string Clean(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c != '\t' && c != '\r' && c != '\n') clean += c;
  return clean;
}

// Writes seven tab-separated fields: domain, subdomain flag, path, secure flag, expiry, name,
// value. A subdomain cookie a=1 for shop.test with expiry 0 starts with ".shop.test" and "TRUE"
// and ends with "0", "a", "1".
std::string NetscapeLine(const StoredCookie& c) {
  std::string line = c.httpOnly ? "#HttpOnly_" : "";
  line += (c.includeSubdomains ? "." : "") + Clean(c.domain);
  line += c.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
  line += (c.path.empty() ? "/" : Clean(c.path));
  line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
  line += std::to_string(c.expires) + "\t" + Clean(c.name) + "\t" + Clean(c.value);
  return line;
}

// Expects a fresh cookie: httpOnly is only ever set to true here, never reset. A false return can
// leave the cookie partly filled.
bool ParseNetscapeLine(std::string_view line, StoredCookie& cookie) {
  // Tested before the comment rule, because this prefix also begins with "#".
  if (line.rfind("#HttpOnly_", 0) == 0) {
    cookie.httpOnly = true;
    line.remove_prefix(10);
  } else if (line.empty() || line.front() == '#') {
    return false;
  }
  std::array<std::string, 7> fields;
  std::size_t field = 0, start = 0;
  while (field < 7) {
    // The first six fields must each end in a tab, or the line is refused. The seventh takes the
    // rest of the line, so an empty value is accepted.
    auto tab = field < 6 ? line.find('\t', start) : std::string_view::npos;
    if (field < 6 && tab == std::string_view::npos) return false;
    fields[field++] =
        std::string(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    start = tab + 1;
  }
  cookie.domain = fields[0];
  while (!cookie.domain.empty() && cookie.domain.front() == '.') cookie.domain.erase(0, 1);
  cookie.includeSubdomains = fields[1] == "TRUE";
  cookie.path = fields[2];
  cookie.secure = fields[3] == "TRUE";
  // Text that is not a number gives 0, which marks a session cookie.
  cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
  cookie.name = fields[5];
  cookie.value = fields[6];
  return true;
}

bool DomainMatches(const StoredCookie& cookie, std::string_view host) {
  if (cookie.domain == host) return true;
  if (!cookie.includeSubdomains || host.size() <= cookie.domain.size()) return false;
  return host.substr(host.size() - cookie.domain.size()) == cookie.domain &&
         host[host.size() - cookie.domain.size() - 1] == '.';
}

}  // namespace

CookieStore& CookieStore::Instance() {
  // Never destroyed: requests on other threads and the exit-time save may
  // still use it while static objects are torn down.
  static CookieStore* store = new CookieStore();
  return *store;
}

// The lock callbacks are set before any data is shared. If the easy handle cannot be made,
// control_ is null and the other methods do nothing or return empty.
CookieStore::CookieStore() {
  web_detail::EnsureCurl();
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  share_ = share;
  CURL* control = curl_easy_init();
  if (control) curl_easy_setopt(control, CURLOPT_SHARE, share);
  control_ = control;
}

// The caller must hold mutex_, as curl handles must not be used by two threads at once.
void CookieStore::Apply(const std::string& line) {
  if (control_) curl_easy_setopt(static_cast<CURL*>(control_), CURLOPT_COOKIELIST, line.c_str());
}

// The exit-time save is registered once, however often Open is called. The result is true even
// when the file could not be read; that is told only through problem.
bool CookieStore::Open(const std::filesystem::path& file, std::string* problem) {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit([] { CookieStore::Instance().Save(); }); });
  std::lock_guard lock(mutex_);
  file_ = file;
  // A pipe or a device in the jar's place must neither hang the program nor
  // be read without end.
  const FileRead read = ReadRegularFile(file, kCookieFileLimit);
  const std::string_view text = read.bytes ? std::string_view(*read.bytes) : std::string_view();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    StoredCookie cookie;
    // Each line is parsed and written anew before curl gets it, so comments and malformed lines
    // are skipped and a line such as "ALL" cannot act as a curl command.
    if (ParseNetscapeLine(line, cookie)) Apply(NetscapeLine(cookie));
  }
  if (problem) *problem = read.problem;
  return true;
}

// Returns false when no file was opened, there is no handle or the write fails; dirty_ then keeps
// its value.
bool CookieStore::Save() {
  std::lock_guard lock(mutex_);
  if (file_.empty() || !control_) return false;
  curl_slist* list = nullptr;
  // curl allocates this list for the caller, so it has to be freed once the text is built.
  curl_easy_getinfo(static_cast<CURL*>(control_), CURLINFO_COOKIELIST, &list);
  std::string text = "# Netscape HTTP Cookie File\n";
  for (auto* item = list; item; item = item->next) text += std::string(item->data) + "\n";
  curl_slist_free_all(list);

  // Written beside the file and renamed over it, so a crash never leaves half
  // a jar; created owner-only before any cookie is in it, never through a link.
  if (!ReplaceOwnFile(file_, text, 0600)) return false;
  dirty_ = false;
  lastSaveMs_ = NowMs();
  return true;
}

void CookieStore::NoteChanged() {
  {
    std::lock_guard lock(mutex_);
    dirty_ = true;
    // With a save at 10000 ms, a change at 11500 only marks the store dirty and one at 12000
    // saves. What was held back is written by the next save, at the latest the one at exit.
    if (file_.empty() || NowMs() - lastSaveMs_ < 2000) return;
  }
  // Called after the lock is released, since Save takes the same mutex; the setters and Clear
  // close their blocks before NoteChanged for that reason.
  Save();
}

void CookieStore::SetCookie(const StoredCookie& cookie) {
  {
    std::lock_guard lock(mutex_);
    Apply(NetscapeLine(cookie));
  }
  NoteChanged();
}

void CookieStore::SetCookie(std::string_view host, std::string_view name, std::string_view value) {
  StoredCookie cookie;
  cookie.domain = AsciiLower(host);
  cookie.includeSubdomains = true;
  cookie.name = name;
  cookie.value = value;
  SetCookie(cookie);
}

// Reads the text after "Set-Cookie:". The first part is name and value, and later parts are
// attributes whose names are matched in any case; unknown ones are ignored.
void CookieStore::SetCookieFromHeader(std::string_view host, std::string_view setCookieValue) {
  StoredCookie cookie;
  cookie.domain = AsciiLower(host);
  std::string text(setCookieValue);
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string part = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    auto equals = part.find('=');
    std::string key = Trim(part.substr(0, equals));
    std::string value = equals == std::string::npos ? std::string() : Trim(part.substr(equals + 1));
    if (first) {
      cookie.name = key;
      cookie.value = value;
      first = false;
      continue;
    }
    std::string attribute = AsciiLower(key);
    if (attribute == "path" && !value.empty()) {
      cookie.path = value;
    } else if (attribute == "domain" && !value.empty()) {
      std::string domain = AsciiLower(value);
      while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
      StoredCookie probe;
      probe.domain = domain;
      probe.includeSubdomains = true;
      // A site may only widen a cookie to a domain it belongs to.
      if (DomainMatches(probe, cookie.domain)) {
        cookie.domain = domain;
        cookie.includeSubdomains = true;
      }
    } else if (attribute == "expires") {
      auto when = curl_getdate(value.c_str(), nullptr);
      // curl_getdate gives -1 for a date it cannot read; the expiry then stays as it was.
      if (when > 0) cookie.expires = when;
    } else if (attribute == "max-age") {
      long long seconds = std::strtoll(value.c_str(), nullptr, 10);
      // Zero or less becomes 1, a second after the epoch and so long expired; 0 would mean a
      // session cookie. A value of 60 expires a minute from now.
      cookie.expires = seconds <= 0 ? 1 : NowMs() / 1000 + seconds;
    } else if (attribute == "secure") {
      cookie.secure = true;
    } else if (attribute == "httponly") {
      cookie.httpOnly = true;
    }
  }
  // A header without a cookie name stores nothing.
  if (!cookie.name.empty()) SetCookie(cookie);
}

// Returns copies, so callers can go through them without holding the lock.
std::vector<StoredCookie> CookieStore::AllCookies() const {
  std::vector<StoredCookie> cookies;
  std::lock_guard lock(mutex_);
  if (!control_) return cookies;
  curl_slist* list = nullptr;
  curl_easy_getinfo(static_cast<CURL*>(control_), CURLINFO_COOKIELIST, &list);
  for (auto* item = list; item; item = item->next) {
    StoredCookie cookie;
    if (ParseNetscapeLine(item->data, cookie)) cookies.push_back(std::move(cookie));
  }
  curl_slist_free_all(list);
  return cookies;
}

// Gives only cookies whose path is "/" or empty, as the caller supplies a host and no path. Expiry
// 0 is a session cookie and is kept; the others must not lie in the past.
std::string CookieStore::CookieText(std::string_view host, bool httpOnlyToo) const {
  std::string wanted = AsciiLower(host);
  auto now = NowMs() / 1000;
  std::string text;
  for (const auto& cookie : AllCookies()) {
    if (!DomainMatches(cookie, wanted) || (cookie.path != "/" && !cookie.path.empty())) continue;
    if (cookie.expires != 0 && cookie.expires < now) continue;
    if (cookie.httpOnly && !httpOnlyToo) continue;
    if (!text.empty()) text += "; ";
    text += cookie.name + "=" + cookie.value;
  }
  return text;
}

void CookieStore::Clear() {
  {
    std::lock_guard lock(mutex_);
    // "ALL" is curl's command to erase every cookie it holds; NoteChanged then carries the empty
    // jar to the file.
    Apply("ALL");
  }
  NoteChanged();
}

}  // namespace plexomar
