#include "regex/regex_object.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace plexomar {
namespace {

constexpr std::size_t kUnset = std::string::npos;
// Generous enough for real pages, small enough that a runaway pattern on a
// huge page ends in a few hundred milliseconds instead of hanging a worker.
constexpr uint32_t kMatchLimit = 20'000'000;
constexpr uint32_t kDepthLimit = 100'000;

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};

// One JIT stack and match context per thread: workers run patterns at once,
// and the default 32 KB JIT stack is too small for lazy scans of big pages.
struct ThreadMatchState {
  pcre2_jit_stack* stack = nullptr;
  pcre2_match_context* context = nullptr;
  ThreadMatchState() {
    stack = pcre2_jit_stack_create(64 * 1024, 8 * 1024 * 1024, nullptr);
    context = pcre2_match_context_create(nullptr);
    if (context) {
      pcre2_set_match_limit(context, kMatchLimit);
      pcre2_set_depth_limit(context, kDepthLimit);
      if (stack) pcre2_jit_stack_assign(context, nullptr, stack);
    }
  }
  ~ThreadMatchState() {
    if (context) pcre2_match_context_free(context);
    if (stack) pcre2_jit_stack_free(stack);
  }
};

pcre2_match_context* MatchContext() {
  thread_local ThreadMatchState state;
  return state.context;
}

// Length of the UTF-8 character starting at pos (1 for a stray byte), so an
// empty match advances by whole characters.
std::size_t CharLength(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 1;
  unsigned char c = static_cast<unsigned char>(s[pos]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (pos + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return 1;
  return n;
}

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// (start, end) of the match in data and of each of its groups; kUnset for a
// group that took no part.
Spans SpansOf(pcre2_match_data* data) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  const uint32_t pairs = pcre2_get_ovector_count(data);
  Spans spans(pairs);
  for (uint32_t g = 0; g < pairs; ++g)
    spans[g] = ov[2 * g] == PCRE2_UNSET ? std::pair{kUnset, kUnset}
                                        : std::pair{std::size_t{ov[2 * g]}, std::size_t{ov[2 * g + 1]}};
  return spans;
}

// Calls onMatch for each match (all, or the first only); returns false when the
// engine failed part-way.
template <typename F>
bool ForEachMatch(const pcre2_code* code, bool global, std::string_view text, F&& onMatch) {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!data) return false;
  bool ok = true;
  std::size_t offset = 0;
  uint32_t options = 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  while (offset <= text.size()) {
    int rc = pcre2_match(code, subject, text.size(), offset, options, data, MatchContext());
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (options == 0) break;
      // The empty match at offset had no non-empty alternative: step one character.
      options = 0;
      offset += CharLength(text, offset);
      continue;
    }
    if (rc < 0) {
      ok = false;
      break;
    }
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    onMatch(SpansOf(data));
    if (!global) break;
    std::size_t start = ov[0], end = ov[1];
    offset = end;
    // After an empty match try once more at the same place for a non-empty one.
    options = (start == end) ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  pcre2_match_data_free(data);
  return ok;
}

void ExpandReplacement(std::string& out, std::string_view text, const Spans& spans,
                       std::string_view replacement) {
  auto group = [&](std::size_t g) {
    if (g < spans.size() && spans[g].first != kUnset)
      out.append(text.substr(spans[g].first, spans[g].second - spans[g].first));
  };
  const std::size_t groups = spans.size() - 1;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out.push_back(c);
      continue;
    }
    char n = replacement[i + 1];
    if (n == '$') {
      out.push_back('$');
      ++i;
    } else if (n == '&') {
      group(0);
      ++i;
    } else if (n == '`') {
      out.append(text.substr(0, spans[0].first));
      ++i;
    } else if (n == '\'') {
      out.append(text.substr(spans[0].second));
      ++i;
    } else if (n >= '0' && n <= '9') {
      std::size_t one = static_cast<std::size_t>(n - '0');
      std::size_t two = kUnset;
      if (i + 2 < replacement.size() && replacement[i + 2] >= '0' && replacement[i + 2] <= '9')
        two = one * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
      if (two != kUnset && two >= 1 && two <= groups) {
        group(two);
        i += 2;
      } else if (one >= 1 && one <= groups) {
        group(one);
        i += 1;
      } else {
        out.push_back(c);  // "$0" or a group that does not exist stays literal
      }
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

struct RegexObject::Compiled {
  std::string pattern;
  bool global = true;
  uint32_t options = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  // JIT-compiled at the first scan: a pattern made for one item's value and
  // only tried at given starts (ExecuteAt) never needs it.
  mutable std::once_flag jitOnce;
  const pcre2_code* Scanning() const {
    std::call_once(jitOnce, [this] { pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE); });
    return code.get();
  }
  // The same pattern anchored where a match is tried, made at the first
  // ExecuteAt: anchoring at match time would leave the JIT for the
  // interpreter, which looks over the whole rest of the subject each time.
  mutable std::once_flag anchoredOnce;
  mutable std::unique_ptr<pcre2_code, CodeDeleter> anchored;
};

namespace {
std::shared_ptr<const RegexObject::Compiled> Compile(std::string_view pattern, bool ignoreCase,
                                                     bool multiline, bool global);

pcre2_code* CompileCode(std::string_view pattern, uint32_t options, bool jit) {
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (cctx) pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error, &errorOffset, cctx);
  if (cctx) pcre2_compile_context_free(cctx);
  if (code && jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter where JIT is absent
  return code;
}
}

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject&) = default;
RegexObject& RegexObject::operator=(const RegexObject&) = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

bool RegexObject::Create(std::string_view pattern, bool ignoreCase, bool multiline, bool global) {
  compiled_.reset();
  subject_.clear();
  matches_.clear();
  failed_ = false;
  compiled_ = Compile(pattern, ignoreCase, multiline, global);
  return compiled_ != nullptr;
}

std::string RegexObject::Pattern() const { return compiled_ ? compiled_->pattern : std::string(); }

std::string RegexObject::Replace(std::string_view text, std::string_view replacement) const {
  failed_ = false;
  if (!compiled_) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  bool ok = ForEachMatch(compiled_->Scanning(), compiled_->global, text, [&](const Spans& s) {
    out.append(text.substr(copied, s[0].first - copied));
    ExpandReplacement(out, text, s, replacement);
    copied = s[0].second;
  });
  if (!ok) {
    failed_ = true;
    return std::string(text);
  }
  out.append(text.substr(copied));
  return out;
}

int RegexObject::Execute(std::string_view text) {
  matches_.clear();
  subject_.clear();
  subjectOffset_ = 0;
  failed_ = false;
  if (!compiled_) return 0;
  bool ok = ForEachMatch(compiled_->Scanning(), compiled_->global, text,
                         [&](const Spans& s) { matches_.push_back(s); });
  failed_ = !ok;
  KeepSubject(text);
  return MatchCount();
}

int RegexObject::ExecuteAt(std::string_view text, const std::vector<std::size_t>& starts) {
  matches_.clear();
  subject_.clear();
  subjectOffset_ = 0;
  failed_ = false;
  if (!compiled_) return 0;
  const Compiled& compiled = *compiled_;
  std::call_once(compiled.anchoredOnce, [&compiled] {
    compiled.anchored.reset(CompileCode(compiled.pattern, compiled.options | PCRE2_ANCHORED, true));
  });
  pcre2_code* code = compiled.anchored.get();
  pcre2_match_data* data = code ? pcre2_match_data_create_from_pattern(code, nullptr) : nullptr;
  if (!data) {
    failed_ = true;
    return 0;
  }
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  std::size_t offset = 0;  // where the next match may start: after the last one
  for (const std::size_t start : starts) {
    if (start < offset || start > text.size()) continue;
    const int rc = pcre2_match(code, subject, text.size(), start, 0, data, MatchContext());
    if (rc == PCRE2_ERROR_NOMATCH) continue;
    if (rc < 0) {
      failed_ = true;
      break;
    }
    matches_.push_back(SpansOf(data));
    if (!compiled_->global) break;
    offset = std::max<std::size_t>(matches_.back()[0].second, start + 1);
  }
  pcre2_match_data_free(data);
  KeepSubject(text);
  return MatchCount();
}

void RegexObject::KeepSubject(std::string_view text) {
  // Only the stretch the matches cover is kept for the getters: property
  // matching runs a pattern over a megabyte-long list for one short value,
  // and copying the whole list each time cost more than the search.
  std::size_t low = kUnset, high = 0;
  for (const Spans& spans : matches_) {
    for (const auto& [b, e] : spans) {
      if (b == kUnset) continue;
      low = std::min({low, b, e});
      high = std::max({high, b, e});
    }
  }
  if (low != kUnset) {
    subject_.assign(text.substr(low, high - low));
    subjectOffset_ = low;
  }
}

int RegexObject::MatchCount() const { return static_cast<int>(matches_.size()); }

std::string RegexObject::MatchText(int i) const { return GroupText(i, 0); }

std::string RegexObject::GroupText(int i, int j) const {
  if (i < 1 || i > MatchCount() || j < 0) return {};
  const auto& spans = matches_[static_cast<std::size_t>(i - 1)];
  if (static_cast<std::size_t>(j) >= spans.size()) return {};
  auto [b, e] = spans[static_cast<std::size_t>(j)];
  if (b == kUnset) return {};
  return subject_.substr(b - subjectOffset_, e - b);
}

int RegexObject::GroupCount() const {
  if (matches_.empty()) return 0;
  return static_cast<int>(matches_.front().size()) - 1;
}

namespace {
std::shared_ptr<const RegexObject::Compiled> CompileNew(std::string_view pattern, bool ignoreCase,
                                                        bool multiline, bool global) {
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  pcre2_code* code = CompileCode(pattern, options, false);
  if (!code) return nullptr;
  auto compiled = std::make_shared<RegexObject::Compiled>();
  compiled->pattern.assign(pattern);
  compiled->global = global;
  compiled->options = options;
  compiled->code.reset(code);
  return compiled;
}

// The pipeline compiles the same patterns for every item (and every worker):
// compiled code is immutable and matched with per-call data, so one copy
// serves every thread. Patterns built from an item's own values come and go;
// the set is simply emptied when it grows large.
std::shared_ptr<const RegexObject::Compiled> Compile(std::string_view pattern, bool ignoreCase,
                                                     bool multiline, bool global) {
  static constexpr std::size_t kKept = 512;
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const RegexObject::Compiled>> kept;
  std::string key;
  key.reserve(pattern.size() + 3);
  key += ignoreCase ? 'i' : '-';
  key += multiline ? 'm' : '-';
  key += global ? 'g' : '-';
  key += pattern;
  {
    std::lock_guard lock(mutex);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
  }
  auto compiled = CompileNew(pattern, ignoreCase, multiline, global);
  if (!compiled) return nullptr;
  std::lock_guard lock(mutex);
  if (kept.size() >= kKept) kept.clear();
  kept.emplace(std::move(key), compiled);
  return compiled;
}
}  // namespace

std::string RegexReplace(std::string_view pattern, std::string_view text,
                         std::string_view replacement, bool caseSensitive) {
  RegexObject re;
  if (!re.Create(pattern, !caseSensitive, true, true)) return std::string(text);
  return re.Replace(text, replacement);
}

}  // namespace plexomar
