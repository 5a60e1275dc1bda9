#pragma once
// What collecting needs of its front end (the main window, or the command
// line): the operation record, the item list, the count label, the mode, the
// page-range question and a way to wait without freezing the window.
//
// Every call comes from the thread that started AddToList (the window thread
// in the GUI). ProcessEvents and Pause may run the front end's event loop, so
// the front end's own handlers can run inside them; Collector guards itself
// against a second start while it reads pages.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/collection_mode.h"
#include "model/item_row.h"
#include "pages/listing_source.h"
#include "pages/shop_gateway_answer.h"

namespace plexomar {

/// The pause after each list page's answer when the settings name none.
inline constexpr int kDefaultPagePauseMs = 1000;

class CollectHost {
 public:
  virtual ~CollectHost() = default;

  /// The time text that begins every line (an injected clock in tests).
  virtual std::string TimeText();
  /// The clock that times the pages for the time left (an injected one in tests).
  virtual std::chrono::steady_clock::time_point Now() const {
    return std::chrono::steady_clock::now();
  }
  /// Appends one whole line (it ends with CR LF) to the operation record.
  virtual void AppendLog(const std::string& line) = 0;
  /// Adds a row at the end of the item list.
  virtual void AppendRow(const ItemRow& row) = 0;
  virtual int RowCount() const = 0;
  /// Shows the number in the count label.
  virtual void ShowRowCount(int count) = 0;
  /// The mode the navigation bar shows now.
  virtual CollectionMode Mode() const = 0;

  /// Lets the front end handle its pending events.
  virtual void ProcessEvents() {}
  /// Waits about ms milliseconds; a window keeps handling its events meanwhile.
  virtual void Pause(int ms);
  /// Runs work (a request) and returns once it is done. A window runs it on
  /// another thread and keeps handling its events meanwhile; work must not
  /// call the host. StopRequested may turn true before it returns.
  virtual void RunAside(const std::function<void()>& work) { work(); }
  /// True once the front end wants the enumeration to end (window closing).
  virtual bool StopRequested() const { return false; }

  /// More than 35 pages: asks for the range and applies it to source
  /// (ApplyPageRange). False when no range was given; the enumeration stops.
  virtual bool AskPageRange(ListingSource& source) = 0;
  /// Called with true when an enumeration starts and false when it ends, so a
  /// window can disable its add button meanwhile.
  virtual void SetCollecting(bool /*running*/) {}
  /// The page at url answered with the marketplace's verification page. A
  /// window lets the user pass the check in its browser and returns true when
  /// the page is to be read again; false (hosts without a browser) ends the add.
  virtual bool PageBlocked(const std::string& /*url*/) { return false; }
  /// A shop's home in the list mode: the index of the category to read, or -1
  /// for none (the categories and their addresses are in the log already).
  virtual int ChooseShopCategory(const std::vector<GatewayCategory>& /*categories*/) { return -1; }
  /// True when the list already holds a row of this item id (a shop read
  /// again after a stop adds only what is missing).
  virtual bool HasItemId(const std::string& /*id*/) const { return false; }
  /// `read` of `total` list pages are read (0 before the first): a progress bar.
  virtual void ShowPageProgress(int /*read*/, int /*total*/) {}
  /// The politeness pause after a list page's answer, before the next page is
  /// asked for (the settings' [COLLECT] page_pause_ms); read before each pause.
  virtual int PagePauseMs() const { return kDefaultPagePauseMs; }
  /// A list page's rows are all added: a front end that keeps its list in a
  /// file writes them now, so that a stop or a crash loses none of them.
  virtual void KeepRows() {}
};

}  // namespace plexomar
