#include "web/verification_page.h"

#include "web/text_utils.h"

namespace plexomar {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text of the page's <title>, empty when it has none.
std::string_view Title(std::string_view page) {
  const std::size_t open = FindText(page, "<title", 0, true);
  if (open == npos) return {};
  const std::size_t start = page.find('>', open);
  if (start == npos) return {};
  const std::size_t end = FindText(page, "</title", start, true);
  return page.substr(start + 1, (end == npos ? page.size() : end) - start - 1);
}

// A form that posts to the check's own address (the slider's verify or the
// punish page). Scripts of ordinary pages may name that address; only the
// check itself makes it a form's target.
bool HasCheckForm(std::string_view page) {
  for (std::size_t at = FindText(page, "<form", 0, true); at != npos;
       at = FindText(page, "<form", at + 5, true)) {
    const std::size_t end = page.find('>', at);
    const std::string_view tag = page.substr(at, end == npos ? npos : end - at);
    if (FindText(tag, "/_____tmd_____/", 0, true) != npos) return true;
  }
  return false;
}

// The slider's container is the page body: the first element inside <body>
// is the widget's box. Ordinary pages load the widget's script for their
// sign-in dialogs, but their body is their own content.
bool BodyIsSlider(std::string_view page) {
  std::size_t at = FindText(page, "<body", 0, true);
  if (at == npos) return false;
  at = page.find('>', at);
  if (at == npos) return false;
  ++at;
  while (at < page.size() && IsSpace(page[at])) ++at;
  const std::size_t end = page.find('>', at);
  const std::string_view first = page.substr(at, end == npos ? npos : end - at);
  if (first.size() < 4 || FindText(first, "<div", 0, true) != 0) return false;
  return FindText(first, "id=\"nocaptcha\"", 0, true) != npos ||
         FindText(first, "nc-container", 0, true) != npos ||
         FindText(first, "id=\"nc_1", 0, true) != npos;
}

}  // namespace

bool IsVerificationPage(std::string_view pageText) {
  const std::string_view title = Title(pageText);
  if (FindText(title, "security-X5", 0, true) != npos) return true;
  return HasCheckForm(pageText) || BodyIsSlider(pageText);
}

}  // namespace plexomar
