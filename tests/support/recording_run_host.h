/*
 * Stands in for the user interface during a generation run, so a test can drive the run and look
 * at what it asked for. Except for the empty ProcessEvents, the overrides take one recursive lock
 * and then read or change plain public fields, which the test fills beforehand and inspects later.
 * Calls whose order matters leave short strings in one shared event list, while progress lines and
 * row statuses go to containers of their own. The two parsers at the end don't use the class: they
 * turn package text back into fields, one strict about CSV form, the other splitting at tabs only.
 */
#pragma once
// Test doubles for generation runs: a front end that records every call, and
// a CSV reader of the tests' own to read packages back.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "generate/run_host.h"

namespace plexomar::test {

// A front end that records every call. Exclusive is a recursive lock, as in the CLI.
class RecordingRunHost : public RunHost {
 public:
  void AppendProgress(const std::string& line) override {
    std::lock_guard lock(mutex_);
    log.push_back(line);
  }
  AppSettings LiveSettings() override {
    std::lock_guard lock(mutex_);
    return settings;
  }
  ItemRow ReadRow(int index) override {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range on a bad index, and a negative one becomes a huge unsigned
    // value and throws too.
    return rows.at(index);
  }
  void SelectRow(int index) override {
    std::lock_guard lock(mutex_);
    // A set, so selecting a row twice counts once; the index means the row's position at the time
    // of the call.
    selected.insert(index);
  }
  void ProcessEvents() override {}
  void Exclusive(const std::function<void()>& fn) override {
    std::lock_guard lock(mutex_);
    // fn may call the other methods on this thread because the lock is recursive; other threads
    // wait until it returns.
    fn();
  }
  int RowCount() override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows.size());
  }
  void RemoveRows(const std::vector<int>& indexes) override {
    std::lock_guard lock(mutex_);
    // The indexes all mean positions before the removal, so the survivors are copied out; erasing
    // one by one would shift the later positions. Removing {1, 1, 3} from A, B, C, D leaves A, C,
    // and an index outside the list has no effect. Neither the selection nor the statuses are
    // renumbered.
    std::set<int> gone(indexes.begin(), indexes.end());
    std::vector<ItemRow> kept;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      if (!gone.count(i)) kept.push_back(rows[i]);
    rows = kept;
    events.push_back("RemoveRows");
  }
  void RemoveSelectedRows() override {
    std::lock_guard lock(mutex_);
    std::vector<ItemRow> kept;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      if (!selected.count(i)) kept.push_back(rows[i]);
    rows = kept;
    // The old positions would now point at other rows, so the selection can't outlive the removal.
    selected.clear();
    events.push_back("RemoveSelectedRows");
  }
  void ShowMessage(const std::string& text, const std::string& title) override {
    std::lock_guard lock(mutex_);
    events.push_back("Message:" + title + ":" + text);
  }
  std::string PackagePathText() override {
    std::lock_guard lock(mutex_);
    return path;
  }
  void SetPackagePathText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    path = text;
    events.push_back("Path:" + text);
  }
  void OfferSignIn() override {
    std::lock_guard lock(mutex_);
    events.push_back("SignIn");
  }
  void ShowItemCount(int total) override {
    std::lock_guard lock(mutex_);
    events.push_back("Count:" + std::to_string(total));
  }
  void SetRunButtons(RunButtons state) override {
    std::lock_guard lock(mutex_);
    // Any state other than Running and Stopped is logged as "Ended".
    events.push_back(state == RunButtons::Running   ? "Running"
                     : state == RunButtons::Stopped ? "Stopped"
                                                    : "Ended");
  }
  void SetPauseCaption(bool showsContinue) override {
    std::lock_guard lock(mutex_);
    events.push_back(showsContinue ? "Caption:继续" : "Caption:暂停");
  }
  void RunEnded(const RunTotals& t) override {
    std::lock_guard lock(mutex_);
    ++endings;
    // Holds the totals of the latest run only, while endings counts them all.
    totals = t;
    events.push_back("RunEnded");
  }

  void SetRowStatus(int index, RowStatus status, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    // Indexed by the enum's numeric value, so order and length must follow RowStatus: value 3 with
    // reason "x" gives "失败：x". Only the latest text per row is kept.
    static const char* const kNames[] = {"待生成", "生成中", "已写入", "失败：", "已跳过："};
    statuses[index] = kNames[static_cast<int>(status)] + reason;
  }
  void PageBlocked(const std::string& url, int handOffs) override {
    std::lock_guard lock(mutex_);
    blocked.push_back(url);
    blockHandOffs.push_back(handOffs);
    events.push_back("Blocked:" + url);
    // Runs after the recording, so the callback already finds this address in blocked. It must not
    // wait for another thread that needs this lock.
    if (onBlocked) onBlocked(url);
  }

  template <typename Fn>
  auto Locked(Fn fn) {
    // The plain auto return type drops references, so the caller gets a copy made while the lock
    // is still held.
    std::lock_guard lock(mutex_);
    return fn();
  }
  bool Ended() {
    return Locked([&] { return endings > 0; });
  }
  /// How many progress lines contain part.
  std::size_t LinesWith(const std::string& part) {
    return Locked([&] {
      std::size_t n = 0;
      // The comparison adds 0 or 1, so a line counts once however often it contains part.
      for (const auto& line : log) n += line.find(part) != std::string::npos;
      return n;
    });
  }

  std::recursive_mutex mutex_;
  // While a run is active on another thread, read these fields through Locked.
  AppSettings settings;
  std::vector<ItemRow> rows;
  std::set<int> selected;
  std::string path;
  std::vector<std::string> log;
  std::vector<std::string> events;
  int endings = 0;
  RunTotals totals;
  std::map<int, std::string> statuses;                // the status column's text per row
  std::vector<std::string> blocked;                   // PageBlocked addresses
  std::vector<int> blockHandOffs;                     // and their hand-off counts
  std::function<void(const std::string&)> onBlocked;  // called under the lock
};

/// Reads CSV text into records (RFC 4180: quotes doubled inside quoted fields,
/// CR LF inside them kept). False on a quote inside a plain field or an
/// unclosed quoted field, the two ways a broken record shows.
inline bool ParseCsvRecords(const std::string& text,
                            std::vector<std::vector<std::string>>& records) {
  std::vector<std::string> fields;
  std::string field;
  std::size_t i = 0;
  // A quote opens a quoted field only here, at the first character; anywhere later in a plain
  // field it is an error.
  bool atFieldStart = true;
  while (i < text.size()) {
    const char c = text[i];
    if (atFieldStart && c == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) return false;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      atFieldStart = false;
      // After the closing quote only a comma, a CR or the end of the text may follow, so "a"b
      // fails.
      if (i < text.size() && text[i] != ',' && text[i] != '\r') return false;
      continue;
    }
    if (c == '"') return false;
    if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      atFieldStart = true;
      ++i;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      fields.push_back(std::move(field));
      field.clear();
      // Moving leaves the vector in an unspecified state, hence the clear before the next record.
      records.push_back(std::move(fields));
      fields.clear();
      atFieldStart = true;
      i += 2;
    } else if (c == '\r' || c == '\n') {
      return false;
    } else {
      field += c;
      atFieldStart = false;
      ++i;
    }
  }
  // Leftover fields mean the last record lacks its CR LF: a,b alone gives false, while empty text
  // gives true with no records. Records read before a failure stay in the output.
  return fields.empty() && field.empty();
}

/// Fields of one TAB-separated line.
inline std::vector<std::string> SplitTabs(const std::string& line) {
  // Starting with one field makes an empty line yield one empty field, and two tabs in a row
  // enclose an empty one.
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

}  // namespace plexomar::test
