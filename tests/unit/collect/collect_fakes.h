#pragma once
// Doubles for the collector's front end and browser: a host that records what
// it is told and a browser that plays scripted pages.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collect/collect_host.h"
#include "collect/page_loader.h"
#include "collect/page_range.h"

namespace plexomar::test {

class RecordingHost : public CollectHost {
 public:
  std::string TimeText() override { return "T"; }
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void AppendRow(const ItemRow& row) override { rows.push_back(row); }
  int RowCount() const override { return static_cast<int>(rows.size()); }
  void ShowRowCount(int count) override { shownCounts.push_back(count); }
  CollectionMode Mode() const override { return mode; }
  void ProcessEvents() override {
    if (onEvents) onEvents();
  }
  void Pause(int ms) override {
    ++pauses;
    pausedMs += ms;
    pauseLengths.push_back(ms);
    clock += std::chrono::milliseconds(ms);
  }
  // Time passes only in pauses.
  std::chrono::steady_clock::time_point Now() const override { return clock; }
  int PagePauseMs() const override { return pagePauseMs; }
  void KeepRows() override { keptRowCounts.push_back(static_cast<int>(rows.size())); }
  bool AskPageRange(ListingSource& source) override {
    askedTotals.push_back(source.lastPage);
    if (!range) return false;
    ApplyPageRange(source, range->first, range->second);
    return true;
  }
  void SetCollecting(bool running) override { collecting.push_back(running); }
  bool HasItemId(const std::string& id) const override {
    for (const ItemRow& row : rows)
      if (row.id == id) return true;
    return false;
  }

  CollectionMode mode = CollectionMode::None;
  std::optional<std::pair<int, int>> range;  // what the user types into the range window
  std::function<void()> onEvents;            // runs inside ProcessEvents (a click, say)
  std::vector<std::string> log;
  std::vector<ItemRow> rows;
  std::vector<int> shownCounts;
  std::vector<int> askedTotals;
  std::vector<bool> collecting;
  int pauses = 0;
  int pausedMs = 0;
  std::vector<int> pauseLengths;
  int pagePauseMs = kDefaultPagePauseMs;
  std::vector<int> keptRowCounts;  // the list's rows at each KeepRows
  std::chrono::steady_clock::time_point clock;
};

/// Pages by address; a page can redirect, and becomes complete only after a
/// number of completeness checks (one per loader pass).
class ScriptedBrowser : public PageBrowser {
 public:
  struct Page {
    Page(std::string html = {}, std::string shownUrl = {}, int checksUntilComplete = 0)
        : html(std::move(html)),
          shownUrl(std::move(shownUrl)),
          checksUntilComplete(checksUntilComplete) {}
    std::string html;
    std::string shownUrl;  // "" : the address itself
    int checksUntilComplete = 0;
  };

  void Navigate(const std::string& url) override {
    visited.push_back(url);
    auto it = pages.find(url);
    current = it != pages.end() ? it->second : Page{};
    if (current.shownUrl.empty()) current.shownUrl = url;
    checks = 0;
  }
  std::string CurrentUrl() override { return current.shownUrl; }
  bool IsComplete() override { return ++checks > current.checksUntilComplete; }
  bool IsBusy() override { return false; }
  std::string DocumentHtml() override { return current.html; }
  bool ShowsPageAtOnce() const override { return atOnce; }

  std::map<std::string, Page> pages;
  std::vector<std::string> visited;
  Page current;
  int checks = 0;
  bool atOnce = false;  // a browser without scripts: nothing to wait for
};

}  // namespace plexomar::test
