#include "generate/hyperlink_step.h"

#include "docs/regex_object.h"
#include "generate/progress_log.h"

namespace plexomar {
namespace {

// The package text still carries the descriptions' quotes doubled, so a link
// target reads href=""…"". Targets in single quotes or bare stay untouched.
constexpr std::string_view kLinkTagPattern = "<a(.+?)>|</a>";
constexpr std::string_view kLinkTargetPattern = "href=\"\"([\\s\\S]*?)\"\"";

}  // namespace

std::string ApplyHyperlinkMode(std::string_view packageText, HyperlinkMode mode,
                               std::string_view replacementAddress) {
  switch (mode) {
    case HyperlinkMode::Keep:
      return std::string(packageText);
    case HyperlinkMode::Remove:
      return RegexReplace(kLinkTagPattern, packageText, "", false);
    case HyperlinkMode::Replace: {
      std::string replacement = "href=\"\"";
      replacement.append(replacementAddress);
      replacement.append("\"\"");
      return RegexReplace(kLinkTargetPattern, packageText, replacement, false);
    }
  }
  return std::string(packageText);
}

bool NeedsLinkProcessing(std::string_view packageText, HyperlinkMode mode) {
  return mode != HyperlinkMode::Keep && packageText.find("href") != std::string_view::npos;
}

void ProcessDescriptionLinks(std::string& packageText, RunHost& host) {
  const AppSettings settings = host.LiveSettings();
  if (!NeedsLinkProcessing(packageText, settings.hyperlinkMode)) return;
  host.AppendProgress(ProgressLog::HyperlinksProcessing());
  packageText =
      ApplyHyperlinkMode(packageText, settings.hyperlinkMode, settings.hyperlinkReplacement);
  host.AppendProgress(ProgressLog::HyperlinksDone());
}

}  // namespace plexomar
