#pragma once
// Small stateless operations on texts shared by the page parsers, the HTTP
// routines and the pipeline. Texts are UTF-8; positions in the arguments are
// 1-based byte positions (an API habit of the callers), results are texts.
// Case-insensitive searches fold ASCII letters only.

#include <cstdint>
#include <string>
#include <string_view>

// The charset-free searches and edits live below this unit, where the
// encoding edge can use them as well; every user of these helpers has them.
#include "web/ascii_text.h"

namespace plexomar {

/// Text strictly between the first left marker at or after start and the first
/// right marker after it; "" when either is missing. "#引号" in a marker means '"':
/// the older layout's markers are kept in the form they were first written in
/// (a notation without escapes), so that each can be compared with its source
/// byte for byte; new code writes a plain \" instead.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool ignoreCase = false);
/// Text left of the first marker at or after start (values below 1 count as 1); "" when missing.
std::string TextBefore(std::string_view text, std::string_view marker, int start = 1,
                       bool ignoreCase = false);
/// Text right of the last marker that begins at or before searchStart (default: end of text).
std::string TextAfterLast(std::string_view text, std::string_view marker, int searchStart = -1,
                          bool ignoreCase = false);
/// The Set-Cookie helper: after left up to right; after left when right is
/// empty; before right when left is empty. "" when a marker is missing.
std::string TextAfterOrBetween(std::string_view text, std::string_view left,
                               std::string_view right);

/// MD5 of the text's GBK bytes as 32 lowercase hex digits; short form: digits 9 to 24.
std::string Md5Hex(std::string_view text, bool shortForm = false);
/// MD5 of raw bytes as 32 lowercase hex digits.
std::string Md5HexOfBytes(std::string_view bytes);
/// Two uppercase hex digits per byte.
std::string HexText(std::string_view bytes);
/// Percent-encodes every byte of the text's GBK (or UTF-8) form; keepSafe leaves
/// ASCII letters, digits, '-' and '.' alone.
std::string UrlEncode(std::string_view text, bool keepSafe = false, bool asUtf8 = false);
/// The text as a pattern that matches exactly the text: every metacharacter
/// escaped (outside text never reaches a pattern any other way).
std::string RegexEscape(std::string_view text);
/// As RegexEscape, but '/' becomes a pattern for the JSON escape "\/".
std::string RegexEscapeJson(std::string_view text);

/// Current time since the Unix epoch as decimal text: milliseconds, or seconds.
std::string UnixTimestamp(bool secondsOnly = false);

/// A calendar date and time as the date helpers take it.
struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
/// True for a real calendar date and time of day.
bool IsValidDateTime(const DateTime& value);
/// Adds whole days, across months and years.
DateTime AddDays(const DateTime& value, int days);
/// The current local time.
DateTime LocalNow();
/// Date picture then time picture, each used only when it has 3 or more
/// characters. Date pictures know yyyy yy MM M dd d (mm counts as month there);
/// time pictures know HH H hh h mm m ss s tt. "" for an invalid value.
std::string FormatDateTime(const DateTime& value, std::string_view datePicture,
                           std::string_view timePicture);
/// Week number of the value within its year (weeks start on Sunday, 1 January is in week 1).
int WeekOfYear(const DateTime& value);

/// The parts of the current local time, each as decimal text.
struct TimeParts {
  std::string year, month, day, hour, minute, second, millisecond;
};
TimeParts LocalTimeParts();

/// Inflates gzip (or zlib) bytes; a truncated or damaged stream gives what was
/// produced before the damage, garbage gives "". Unpacking stops at limit
/// bytes: a stream that would unpack beyond it gives "" and sets *overLimit.
inline constexpr std::size_t kDefaultInflateLimit = std::size_t{64} << 20;
std::string GzipInflate(std::string_view bytes, std::size_t limit = kDefaultInflateLimit,
                        bool* overLimit = nullptr);

}  // namespace plexomar
