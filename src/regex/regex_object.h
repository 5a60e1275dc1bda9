#pragma once
// The pattern facility of the page parsers: find all matches of a pattern and
// hand out matches and groups by 1-based number, or rewrite every match.
//
// Dialect: the usual backtracking syntax. Options omitted mean ignore case,
// multiline ("^"/"$" at line breaks) and global. "." matches anything but a
// line feed. Replacements use "$1".."$99", "$&" (whole match), "$$" (a dollar).
// Texts are UTF-8; invalid UTF-8 bytes never break a match, they simply match
// nothing but "." and negated classes.
//
// A pattern that does not compile leaves the object without an expression:
// Execute finds nothing and the getters give "". A match that runs into the
// engine's limits ends the scan; the matches found before it are kept.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plexomar {

class RegexObject {
 public:
  RegexObject();
  ~RegexObject();
  RegexObject(const RegexObject& other);
  RegexObject& operator=(const RegexObject& other);
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;

  /// Compiles the pattern and forgets earlier matches. False when it does not compile.
  bool Create(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
              bool global = true);
  /// The current pattern; "" when no expression exists.
  std::string Pattern() const;
  /// Replaces the matches (all of them while global is on). On an engine failure
  /// the text comes back unchanged.
  std::string Replace(std::string_view text, std::string_view replacement) const;
  /// Finds the matches and keeps them for the getters; returns their number.
  int Execute(std::string_view text);
  /// As Execute, for a caller who knows where in text every match must start
  /// (ascending offsets; at least every place a match can start): the pattern
  /// is tried only there. For patterns whose matches are never empty.
  int ExecuteAt(std::string_view text, const std::vector<std::size_t>& starts);
  int MatchCount() const;
  /// Match i (from 1); "" when out of range.
  std::string MatchText(int i) const;
  /// Group j of match i (both from 1); "" when absent or out of range.
  std::string GroupText(int i, int j) const;
  /// Number of capture groups of the first match; 0 without a match.
  int GroupCount() const;

  /// True when the last Execute or Replace stopped on an engine error (limit, bad UTF).
  bool Failed() const { return failed_; }

  struct Compiled;  // the compiled pattern; defined in the source

 private:
  void KeepSubject(std::string_view text);
  std::shared_ptr<const Compiled> compiled_;  // immutable, so copies may share it
  std::string subject_;                       // the part of the last subject that the matches cover
  std::size_t subjectOffset_ = 0;             // where that part starts in the subject
  // Per match: (start, end) of the whole match and of each group; npos = unset.
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> matches_;
  mutable bool failed_ = false;
};

/// Rewrites every match of pattern in text. With caseSensitive false letters
/// match in any case. An invalid pattern or an engine failure leaves text as it was.
std::string RegexReplace(std::string_view pattern, std::string_view text,
                         std::string_view replacement, bool caseSensitive = true);

}  // namespace plexomar
