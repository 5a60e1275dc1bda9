/*
 * Handles cookies as plain text: it splits header blocks and "name=value; name=value" lists into
 * parts, filters them and joins them again. MergeCookies is the centre, folding fresh pairs into a
 * jar by name, and BrowserCookies uses it to combine two reads of the cookie store. The response
 * readers match "Set-Cookie" exactly, so a header block from a server goes through
 * NormaliseSetCookie first.
 */
#include "web/cookie_jar.h"

#include <vector>

#include "web/cookie_store.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// Empty parts are kept: "a;b;" gives "a", "b" and "", and an empty text gives one empty part, so
// callers skip blanks themselves. The separator must not be empty, or the start would never
// advance.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return parts;
}

// Without "=" the find gives npos and the whole text is the name.
std::string PairName(std::string_view pair) { return Trim(pair.substr(0, pair.find('='))); }

// Splitting at LF and then dropping a trailing CR handles both CRLF and bare LF line ends.
std::vector<std::string> HeaderLines(std::string_view headers) {
  std::vector<std::string> lines;
  for (auto& line : Split(headers, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string JoinCookies(const std::vector<std::string>& cookies) {
  std::string text;
  for (const auto& cookie : cookies) {
    if (cookie.empty()) continue;
    if (!text.empty()) text += "; ";
    text += cookie;
  }
  return text;
}

}  // namespace

// Jar "a=1; b=2" with fresh "a=deleted; c=3" lists a=deleted, c=3, b=2 and ends as "c=3; b=2".
std::string MergeCookies(std::string& jar, std::string_view fresh) {
  std::string oldText = ReplaceAll(jar, " ", "");
  std::string freshText = ReplaceAll(fresh, " ", "");
  std::vector<std::string> list;
  std::vector<std::string> names;
  for (auto& pair : Split(freshText, ";")) {
    if (pair.empty()) continue;
    names.push_back(PairName(pair));
    list.push_back(std::move(pair));
  }
  // Jar pairs come second and are taken only if their name is new, which is how fresh values win.
  for (auto& pair : Split(oldText, ";")) {
    if (pair.empty()) continue;
    auto name = PairName(pair);
    bool known = false;
    for (const auto& existing : names) known = known || existing == name;
    if (known) continue;
    names.push_back(name);
    list.push_back(std::move(pair));
  }
  // Deletion markers are dropped only now: they had to be in the name list above to keep the jar's
  // old pair out.
  std::vector<std::string> kept;
  for (auto& pair : list) {
    bool deleted = pair.size() >= 8 && pair.compare(pair.size() - 8, 8, "=deleted") == 0;
    if (deleted) continue;
    bool repeat = false;
    // Compares whole pairs, so two fresh pairs with one name and different values both stay.
    for (const auto& earlier : kept) repeat = repeat || earlier == pair;
    if (!repeat) kept.push_back(std::move(pair));
  }
  jar = JoinCookies(kept);
  return jar;
}

std::string BrowserCookies(std::string_view host, std::string_view name) {
  std::string merged = CookieStore::Instance().CookieText(host, false);
  // The second read includes HTTP-only cookies and is passed as the fresh side, so its values
  // replace those of the first.
  MergeCookies(merged, CookieStore::Instance().CookieText(host, true));
  if (name.empty()) return merged;
  if (merged.empty() || merged.back() != ';') merged += ';';
  std::string wanted = AsciiLower(name);
  for (const auto& part : Split(merged, ";")) {
    std::string pair = Trim(part);
    auto equals = pair.find('=');
    // Names are compared with ASCII case folded here, unlike in MergeCookies. The first match
    // decides, even when its value is empty.
    if (AsciiLower(pair.substr(0, equals)) != wanted) continue;
    std::string value;
    if (equals != std::string::npos) {
      if (auto colon = pair.find(':', equals); colon != std::string::npos)
        value = pair.substr(equals + 1, colon - equals - 1);
      else
        value = pair.substr(pair.rfind('=') + 1);
    }
    return value.empty() ? std::string() : std::string(name) + "=" + value;
  }
  return {};
}

std::string NormaliseSetCookie(std::string_view headers) {
  std::string text(headers);
  std::size_t at = 0;
  while ((at = FindText(text, "set-cookie", at, true)) != std::string::npos) {
    text.replace(at, 10, "Set-Cookie");
    // Stepping past the match is needed: the search ignores case and would find the rewritten name
    // again forever. Both spellings have 10 bytes, so nothing shifts.
    at += 10;
  }
  return text;
}

std::string ResponseCookies(std::string_view headers) {
  // Most answers (every picture) set none: no need to split them into lines.
  if (headers.find("Set-Cookie") == std::string_view::npos) return {};
  std::vector<std::string> cookies;
  for (const auto& line : HeaderLines(headers)) {
    if (line.find("Set-Cookie") == std::string::npos) continue;
    // Without attributes the value runs to the end of the line, so only the header name is
    // removed.
    if (line.find(';') == std::string::npos)
      cookies.push_back(Trim(ReplaceAll(line, "Set-Cookie:", "")));
    else
      cookies.push_back(Trim(TextBetween(line, "Set-Cookie:", ";")));
  }
  return JoinCookies(cookies);
}

std::string ResponseCookiesSkippingEmpty(std::string_view headers) {
  if (headers.find("Set-Cookie") == std::string_view::npos) return {};
  std::vector<std::string> cookies;
  for (const auto& line : HeaderLines(headers)) {
    if (line.find("Set-Cookie") == std::string::npos) continue;
    // A cookie without attributes has no ";" after its value; it counts the
    // same as one with them.
    std::string terminated = line.find(';') == std::string::npos ? line + ";" : line;
    // In "Set-Cookie: a=; path=/" nothing stands between the first "=" and the ";", so that cookie
    // is left out.
    if (TextAfterOrBetween(terminated, "=", ";").empty()) continue;
    cookies.push_back(Trim(TextAfterOrBetween(terminated, "Set-Cookie:", ";")));
  }
  return JoinCookies(cookies);
}

}  // namespace plexomar
