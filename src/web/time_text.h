#pragma once
// The time text that begins every progress line: 2017年5月8日9时3分27秒, without
// leading zeros, the seconds left out on a full minute, only the hour on a full
// hour, no time part at midnight.

#include <string>

#include "web/text_utils.h"

namespace plexomar {

std::string LogTimeText(const DateTime& now);
/// The time text of the current local time.
std::string LogTimeText();

}  // namespace plexomar
