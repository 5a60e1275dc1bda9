#pragma once
// What a generation run needs from its front end (the window or the CLI).
// Workers call these from their own threads; an implementation makes each
// call safe from any thread (the Qt one runs it on the GUI thread and waits).

#include <string>

#include "app/app_settings.h"
#include "app/item_row.h"

namespace plexomar {

class RunHost {
 public:
  virtual ~RunHost() = default;
  /// Appends one whole progress line (ending with "\r\n") to the log.
  virtual void AppendProgress(const std::string& line) = 0;
  /// The settings as the settings page holds them right now.
  virtual AppSettings LiveSettings() = 0;
  /// Row `index` (0-based) of the item list.
  virtual ItemRow ReadRow(int index) = 0;
  /// Adds row `index` (0-based) to the selection: the row of a written item.
  virtual void SelectRow(int index) = 0;
  /// Lets the front end process pending events (a no-op where there are none).
  virtual void ProcessEvents() = 0;
};

}  // namespace plexomar
