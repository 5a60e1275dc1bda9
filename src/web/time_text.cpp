/*
 * Builds the text from the largest unit down, returning once the remaining units are zero.
 */
#include "web/time_text.h"

namespace plexomar {

std::string LogTimeText(const DateTime& now) {
  std::string text = std::to_string(now.year) + "年" + std::to_string(now.month) + "月" +
                     std::to_string(now.day) + "日";
  if (now.hour == 0 && now.minute == 0 && now.second == 0) return text;
  text += std::to_string(now.hour) + "时";
  // Both must be zero: 9:00:05 goes on and gives 9时0分5秒, keeping its zero minute.
  if (now.minute == 0 && now.second == 0) return text;
  text += std::to_string(now.minute) + "分";
  if (now.second == 0) return text;
  return text + std::to_string(now.second) + "秒";
}

std::string LogTimeText() { return LogTimeText(LocalNow()); }

}  // namespace plexomar
