/*
 * Rewrites hyperlinks in item descriptions according to the chosen mode, with one compiled pattern
 * serving a whole list of records. ProcessDescriptionLinks takes one copy of the settings, leaves
 * if there is nothing to do, fits the address to the package's encoding, and then has the pass run
 * over each description. The single copy means the mode that was checked is also the mode applied.
 */
#include "generate/hyperlink_step.h"

#include <algorithm>

#include "generate/progress_log.h"
#include "regex/regex_object.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// Targets in double quotes are replaced; those in single quotes or bare stay
// untouched.
constexpr std::string_view kLinkTagPattern = "<a(.+?)>|</a>";
constexpr std::string_view kLinkTargetPattern = "href=\"([\\s\\S]*?)\"";

// One mode's pattern, compiled once for all the descriptions of a package.
class LinkPass {
 public:
  LinkPass(HyperlinkMode mode, std::string_view replacementAddress) {
    // Keep matches neither branch, so ready_ stays false and descriptions come back unchanged.
    if (mode == HyperlinkMode::Remove) {
      ready_ = regex_.Create(kLinkTagPattern);
    } else if (mode == HyperlinkMode::Replace) {
      ready_ = regex_.Create(kLinkTargetPattern);
      replacement_ = "href=\"";
      replacement_.append(replacementAddress);
      replacement_.append("\"");
    }
  }
  std::string operator()(std::string_view description) const {
    if (!ready_) return std::string(description);
    // With the empty replacement, <a href="x">shop</a> becomes shop: the tags go and the text
    // between them stays.
    return regex_.Replace(description, replacement_);
  }

 private:
  RegexObject regex_;
  std::string replacement_;  // empty in Remove mode
  bool ready_ = false;
};

}  // namespace

std::string ApplyHyperlinkMode(std::string_view description, HyperlinkMode mode,
                               std::string_view replacementAddress) {
  return LinkPass(mode, replacementAddress)(description);
}

void ApplyHyperlinkModeToRecords(std::vector<ItemRecord>& records, HyperlinkMode mode,
                                 std::string_view replacementAddress) {
  // Leaves early so that Keep does not copy each description onto itself.
  if (mode == HyperlinkMode::Keep) return;
  const LinkPass pass(mode, replacementAddress);
  for (ItemRecord& record : records) record.description = pass(record.description);
}

bool NeedsLinkProcessing(const std::vector<ItemRecord>& records, HyperlinkMode mode) {
  return mode != HyperlinkMode::Keep &&
         std::any_of(records.begin(), records.end(), [](const ItemRecord& record) {
           return record.description.find("href") != std::string::npos;
         });
}

void ProcessDescriptionLinks(std::vector<ItemRecord>& records, PackageFormat format,
                             RunHost& host) {
  const AppSettings settings = host.LiveSettings();
  if (!NeedsLinkProcessing(records, settings.hyperlinkMode)) return;
  host.AppendProgress(ProgressLog::HyperlinksProcessing());
  std::string address = settings.hyperlinkReplacement;
  if (format == PackageFormat::TaobaoCsv) {
    int dropped = 0;  // none: in HTML every character has a reference
    // Fitted before insertion, so only the new address is converted and the description's own text
    // is left alone.
    address = FitToGbk(address, true, dropped);
  }
  ApplyHyperlinkModeToRecords(records, settings.hyperlinkMode, address);
  host.AppendProgress(ProgressLog::HyperlinksDone());
}

}  // namespace plexomar
