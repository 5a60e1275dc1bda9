#pragma once
// The program's cookie store: one jar for every request that does not carry
// its own cookies (and for the sign-in browser), so a user's sign-in reaches
// the requests. It lives in a curl share; Open() ties it to a file
// (options/cookies.txt, Netscape format, readable by its owner only) that is
// loaded at once and rewritten when responses changed cookies (at most every
// two seconds), on Save() and at program exit. Session cookies are kept in the
// file too, so a sign-in survives a restart.
//
// The GUI's sign-in browser writes what it sees with SetCookie() and can read
// the jar back with AllCookies(). Cookie values never go to logs.
//
// Thread-safe: every member may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

struct StoredCookie {
  std::string domain;              // without a leading dot
  bool includeSubdomains = false;  // false: this host only
  std::string path = "/";
  bool secure = false;
  bool httpOnly = false;
  std::int64_t expires = 0;  // Unix seconds; 0 = session cookie
  std::string name;
  std::string value;
};

class CookieStore {
 public:
  static CookieStore& Instance();

  /// Loads the file (when it exists) and saves to it from now on. A file
  /// that is no regular file or larger than kCookieFileLimit is not read;
  /// *problem (when given) then names it and says why.
  bool Open(const std::filesystem::path& file, std::string* problem = nullptr);
  /// The most a cookie file may hold.
  static constexpr std::uintmax_t kCookieFileLimit = std::uintmax_t{16} << 20;
  /// Writes the file now (mode 0600); false when it cannot be written or no file is open.
  bool Save();

  void SetCookie(const StoredCookie& cookie);
  /// A session cookie for host (and its subdomains), path "/".
  void SetCookie(std::string_view host, std::string_view name, std::string_view value);
  /// A cookie as a response would set it for host: "name=value; path=/; ...".
  void SetCookieFromHeader(std::string_view host, std::string_view setCookieValue);
  std::vector<StoredCookie> AllCookies() const;
  /// The cookies a request to http(s)://host/ would carry, as CookieJar text;
  /// httpOnlyToo adds the HTTP-only ones.
  std::string CookieText(std::string_view host, bool httpOnlyToo) const;
  void Clear();

  /// The curl share (CURLSH*) holding the jar, for the request routines only.
  void* Share() const { return share_; }
  /// A response went through the store and set cookies: save soon.
  void NoteChanged();

 private:
  CookieStore();
  void Apply(const std::string& line);

  void* share_ = nullptr;
  mutable std::mutex mutex_;  // control handle, file and dirty state
  void* control_ = nullptr;   // a curl easy handle on the share, for list and set
  std::filesystem::path file_;
  bool dirty_ = false;
  std::int64_t lastSaveMs_ = 0;
};

}  // namespace plexomar
