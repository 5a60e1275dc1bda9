/*
 * Cuts, escapes, encodes, hashes and unpacks byte strings, and calculates and formats dates. The
 * marker searches return copies, and their empty result can mean a missing marker or an empty
 * match. Md5Hex converts its text to GBK before hashing, as UrlEncode does before escaping unless
 * UTF-8 is asked for; both get their digits from HexText. AddDays and WeekOfYear work on a common
 * day count from 1970-01-01, which leaves month lengths and leap years to two conversion helpers.
 * Only the MD5 handle and a context per thread outlive a call.
 */
#include "web/text_utils.h"

#include <openssl/evp.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

#include "web/encoding.h"

namespace plexomar {
namespace {

std::string ExpandQuoteMarker(std::string_view marker) {
  return ReplaceAll(marker, "#引号", "\"");
}

// Converts a 1-based start position into a 0-based offset within [0, size].
std::size_t StartOffset(int start, std::size_t size) {
  // Tested before the subtraction: start 0 would wrap to a huge offset, which the min below would
  // turn into the end of the text. In a 5-byte text, start 99 gives 5.
  if (start < 1) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(start - 1), size);
}

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start, bool ignoreCase) {
  const std::string l = ExpandQuoteMarker(left);
  const std::string r = ExpandQuoteMarker(right);
  std::size_t a = FindText(text, l, StartOffset(start, text.size()), ignoreCase);
  if (a == std::string_view::npos) return {};
  // Uses the expanded marker's length: #引号 takes seven bytes in the argument but matches a single
  // one. Searching on from here lets both markers be the same: with "|" twice, "x|ab|y" gives
  // "ab".
  std::size_t from = a + l.size();
  std::size_t b = FindText(text, r, from, ignoreCase);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(from, b - from));
}

std::string TextBefore(std::string_view text, std::string_view marker, int start,
                       bool ignoreCase) {
  std::size_t a = FindText(text, marker, StartOffset(start, text.size()), ignoreCase);
  if (a == std::string_view::npos) return {};
  return std::string(text.substr(0, a));
}

std::string TextAfterLast(std::string_view text, std::string_view marker, int searchStart,
                          bool ignoreCase) {
  // Also keeps the unsigned subtraction below from wrapping when the marker is longer than the
  // text.
  if (marker.empty() || marker.size() > text.size()) return {};
  std::size_t last = text.size() - marker.size();
  // The limit applies to where the marker begins. In "a=b=c" with marker "=" and searchStart 3,
  // the search goes down from offset 2, matches at 1 and gives "b=c".
  if (searchStart >= 1) last = std::min(last, static_cast<std::size_t>(searchStart - 1));
  // The test comes before the decrement, so offset 0 is still tried and the unsigned index never
  // wraps inside the loop.
  for (std::size_t i = last + 1; i-- > 0;) {
    bool same = true;
    for (std::size_t k = 0; k < marker.size() && same; ++k)
      same = ignoreCase ? FoldAscii(text[i + k]) == FoldAscii(marker[k]) : text[i + k] == marker[k];
    if (same) return std::string(text.substr(i + marker.size()));
  }
  return {};
}

std::string TextAfterOrBetween(std::string_view text, std::string_view left,
                               std::string_view right) {
  // Markers are taken literally here, with no #引号 expansion, and case counts.
  if (left.empty() && right.empty()) return {};
  if (left.empty()) {
    std::size_t b = text.find(right);
    return b == std::string_view::npos ? std::string() : std::string(text.substr(0, b));
  }
  std::size_t a = text.find(left);
  if (a == std::string_view::npos) return {};
  std::size_t from = a + left.size();
  if (right.empty()) return std::string(text.substr(from));
  std::size_t b = text.find(right, from);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(from, b - from));
}

std::string Md5HexOfBytes(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Fetched once: the implicit fetch behind EVP_md5() costs more than
  // hashing a picture's address, and every picture is named by one.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  // One context per thread, set up again for each text: a new one is an
  // allocation and a free per picture name.
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                               EVP_MD_CTX_free);
  // The init call resets the reused context, so nothing of the thread's previous text enters this
  // digest. EVP_md5() stands in when the fetch gave no handle.
  const bool hashed = context && EVP_DigestInit_ex(context.get(), md5 ? md5 : EVP_md5(), nullptr) &&
                      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) &&
                      EVP_DigestFinal_ex(context.get(), digest, &length);
  // Reached when the thread has no context or a step failed; the one-shot call works with a
  // context of its own.
  if (!hashed)
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, md5 ? md5 : EVP_md5(), nullptr);
  std::string hex = HexText(std::string_view(reinterpret_cast<const char*>(digest), length));
  std::transform(hex.begin(), hex.end(), hex.begin(), FoldAscii);
  return hex;
}

std::string Md5Hex(std::string_view text, bool shortForm) {
  std::string hex = Md5HexOfBytes(Utf8ToGbk(text));
  return shortForm ? hex.substr(8, 16) : hex;
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, because a plain char may be negative and would index before the digit table. Byte
  // 0xE4 gives 14 and 4, written "E4".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string UrlEncode(std::string_view text, bool keepSafe, bool asUtf8) {
  if (text.empty()) return {};
  // The form decides the result: 中 becomes %D6%D0 from GBK and %E4%B8%AD from UTF-8.
  const std::string bytes = asUtf8 ? std::string(text) : Utf8ToGbk(text);
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                c == '-' || c == '.';
    // Without keepSafe even letters are escaped, so "a" gives %61. An underscore or tilde is
    // escaped either way.
    if (keepSafe && safe) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out += HexText(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
  return out;
}

std::string RegexEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '(': case ')': case '/': case '+': case '*': case '.': case '[': case ']': case '|':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '\\':
        out.push_back('\\');
        [[fallthrough]];
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string RegexEscapeJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') {
      // Appends three backslashes and a slash. As a pattern, the first two match one backslash and
      // the rest matches the slash, so "a/b" finds a\/b.
      out += "\\\\\\/";
    } else {
      out += RegexEscape(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string UnixTimestamp(bool secondsOnly) {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  return secondsOnly ? std::to_string(duration_cast<seconds>(now).count())
                     : std::to_string(duration_cast<milliseconds>(now).count());
}

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs m from 1 to 12, since it indexes the table with m - 1.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
// Days since 1970-01-01 (proleptic Gregorian), after H. Hinnant's algorithm.
long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Days since 1 March: the fraction yields the month lengths, 0 for March, 31 for April, 61 for
  // May.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
  // is 0.
  return era * 146097 + doe - 719468;
}
DateTime CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
  // 400-year era.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  DateTime out;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 and 11 are January and February, whose year is one higher
  // below.
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2));
  return out;
}
}  // namespace

bool IsValidDateTime(const DateTime& v) {
  // The month is checked before DaysInMonth runs; && stops there, so month 13 never reaches its
  // table.
  return v.year >= 1 && v.year <= 9999 && v.month >= 1 && v.month <= 12 && v.day >= 1 &&
         v.day <= DaysInMonth(v.year, v.month) && v.hour >= 0 && v.hour < 24 && v.minute >= 0 &&
         v.minute < 60 && v.second >= 0 && v.second < 60;
}

DateTime AddDays(const DateTime& value, int days) {
  // Negative days go back. 2024-01-31 plus 30 gives 2024-03-01.
  DateTime out = CivilFromDays(DaysFromCivil(value.year, value.month, value.day) + days);
  out.hour = value.hour;
  out.minute = value.minute;
  out.second = value.second;
  return out;
}

DateTime LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {
// Formats one picture: runs of the same letter select a field by their length.
std::string FormatPicture(const DateTime& v, std::string_view picture, bool isDate) {
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    char c = picture[i];
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    char lc = FoldAscii(c);
    auto number = [&](int value, std::size_t width) {
      out += width >= 2 ? Pad2(value) : std::to_string(value);
    };
    // A run of one or two gives two digits: 2005 becomes "05".
    if (isDate && lc == 'y') {
      out += run >= 3 ? std::to_string(v.year) : Pad2(v.year % 100);
    } else if (isDate && lc == 'm') {
      number(v.month, run);
    } else if (isDate && lc == 'd') {
      number(v.day, run);
    } else if (!isDate && c == 'H') {
      number(v.hour, run);
    } else if (!isDate && c == 'h') {
      // Hours 0 and 12 both show as 12, and 13 as 1.
      int h = v.hour % 12;
      number(h == 0 ? 12 : h, run);
    } else if (!isDate && lc == 'm') {
      number(v.minute, run);
    } else if (!isDate && lc == 's') {
      number(v.second, run);
    } else if (!isDate && lc == 't') {
      out += v.hour < 12 ? "AM" : "PM";
    } else {
      // Separators and letters the picture's kind does not know are copied as they stand.
      out.append(run, c);
    }
    i += run;
  }
  return out;
}
}  // namespace

std::string FormatDateTime(const DateTime& value, std::string_view datePicture,
                           std::string_view timePicture) {
  if (!IsValidDateTime(value)) return {};
  std::string out;
  // Nothing is put between the parts, so a separator must be in one of the pictures.
  if (datePicture.size() >= 3) out += FormatPicture(value, datePicture, true);
  if (timePicture.size() >= 3) out += FormatPicture(value, timePicture, false);
  return out;
}

int WeekOfYear(const DateTime& value) {
  long jan1 = DaysFromCivil(value.year, 1, 1);
  long days = DaysFromCivil(value.year, value.month, value.day) - jan1;
  // 1970-01-01 was a Thursday; weekday 1 = Sunday … 7 = Saturday.
  long weekday = ((jan1 % 7) + 7 + 4) % 7 + 1;
  // Counts from the Sunday that opens week 1, as day 1, then divides by 7 rounding up. In 2017,
  // which began on a Sunday, 7 January gives 7 and week 1, 8 January gives 8 and week 2.
  long d = days + weekday;
  return static_cast<int>(d / 7 + (d % 7 != 0 ? 1 : 0));
}

TimeParts LocalTimeParts() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Uses the same clock reading as the seconds; a second reading could fall into the next one. Not
  // padded: 7 ms gives "7".
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return TimeParts{std::to_string(tm.tm_year + 1900), std::to_string(tm.tm_mon + 1),
                   std::to_string(tm.tm_mday),        std::to_string(tm.tm_hour),
                   std::to_string(tm.tm_min),         std::to_string(tm.tm_sec),
                   std::to_string(ms)};
}

std::string GzipInflate(std::string_view bytes, std::size_t limit, bool* overLimit) {
  if (overLimit) *overLimit = false;
  if (bytes.empty()) return {};
  // Zeroed, so zlib takes its default allocators.
  z_stream zs{};
  // 15 + 32: accept gzip and zlib headers alike.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return {};
  std::string out;
  char buffer[8192];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 0x7fffffff));
  int rc = Z_OK;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    // A full buffer can mean more output is waiting though all input is used, so the loop goes on
    // then too. The stream's end or an error stops it, keeping what was produced.
    rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - zs.avail_out;
    // Checked before appending, so out never exceeds limit; a result of exactly limit bytes is
    // accepted.
    if (out.size() + produced > limit) {
      inflateEnd(&zs);
      if (overLimit) *overLimit = true;
      return {};
    }
    out.append(buffer, produced);
  } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  return out;
}

}  // namespace plexomar
