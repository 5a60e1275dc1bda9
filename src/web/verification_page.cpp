#include "web/verification_page.h"

#include "web/text_utils.h"

namespace plexomar {
namespace {

// A sign and its weight; a page whose found signs weigh 2 or more is the
// check. The title, the form's target and the slider text are the page's own;
// the slider widget's and the cookie's names also turn up in scripts of
// ordinary pages, so one of them alone is not enough. New signs go here.
struct Sign {
  std::string_view text;
  int weight;
};
constexpr Sign kSigns[] = {
    {"<title>security-X5</title>", 2},
    {"/_____tmd_____/verify/", 2},
    {"亲，小二正忙，滑动一下马上回来", 2},
    {"nocaptcha", 1},
    {"x5sec", 1},
};

}  // namespace

bool IsVerificationPage(std::string_view pageText) {
  int weight = 0;
  for (const Sign& sign : kSigns) {
    if (FindText(pageText, sign.text, 0, true) != std::string_view::npos) weight += sign.weight;
    if (weight >= 2) return true;
  }
  return false;
}

}  // namespace plexomar
