#include "generate/hyperlink_step.h"

#include <functional>

#include "regex/regex_object.h"
#include "generate/package_writer.h"
#include "generate/progress_log.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace plexomar {
namespace {

// The package text still carries the descriptions' quotes doubled, so a link
// target reads href=""…"". Targets in single quotes or bare stay untouched.
constexpr std::string_view kLinkTagPattern = "<a(.+?)>|</a>";
constexpr std::string_view kLinkTargetPattern = "href=\"\"([\\s\\S]*?)\"\"";

// One mode's pattern, compiled once for all the descriptions of a package.
class LinkPass {
 public:
  LinkPass(HyperlinkMode mode, std::string_view replacementAddress) {
    if (mode == HyperlinkMode::Remove) {
      ready_ = regex_.Create(kLinkTagPattern);
    } else if (mode == HyperlinkMode::Replace) {
      ready_ = regex_.Create(kLinkTargetPattern);
      replacement_ = "href=\"\"";
      replacement_.append(ReplaceAll(replacementAddress, "\"", "\"\""));
      replacement_.append("\"\"");
    }
  }
  std::string operator()(std::string_view description) const {
    if (!ready_) return std::string(description);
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

std::string ApplyHyperlinkModeToPackage(std::string_view packageText, PackageFormat format,
                                        HyperlinkMode mode, std::string_view replacementAddress) {
  if (mode == HyperlinkMode::Keep) return std::string(packageText);
  const LinkPass pass(mode, replacementAddress);
  return RewriteDescriptions(packageText, format, std::cref(pass));
}

bool NeedsLinkProcessing(std::string_view packageText, HyperlinkMode mode) {
  return mode != HyperlinkMode::Keep && packageText.find("href") != std::string_view::npos;
}

void ProcessDescriptionLinks(std::string& packageText, PackageFormat format, RunHost& host) {
  const AppSettings settings = host.LiveSettings();
  if (!NeedsLinkProcessing(packageText, settings.hyperlinkMode)) return;
  host.AppendProgress(ProgressLog::HyperlinksProcessing());
  std::string address = settings.hyperlinkReplacement;
  if (format == PackageFormat::TaobaoCsv) {
    int dropped = 0;  // none: in HTML every character has a reference
    address = FitToGbk(address, true, dropped);
  }
  packageText = ApplyHyperlinkModeToPackage(packageText, format, settings.hyperlinkMode, address);
  host.AppendProgress(ProgressLog::HyperlinksDone());
}

}  // namespace plexomar
