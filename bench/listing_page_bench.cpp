// List-page parsing: rows per second for each page layout, on pages of the
// marketplace's size (about 60 items in 250 KB with scripts and styles), and
// the worst cases: a page of no layout, where all four link patterns run, and
// one full of near misses, where the lazy patterns scan to the end from every item.
#include <benchmark/benchmark.h>

#include <string>

#include "pages/listing_page.h"

namespace {

constexpr int kItems = 60;

std::string Filler(int i) {
  // Scripts and markup between items, as on real pages; no layout marker in it.
  std::string text = "<script>var cfg" + std::to_string(i) + " = {\"offerIds\":[";
  for (int k = 0; k < 120; ++k) text += std::to_string(500000 + i * 120 + k) + ",";
  text +=
      "0]};</script>\n<div class=\"sm-offer-item\"><span>起批量 2 件</span><span>成交 128 "
      "笔</span></div>\n";
  text += std::string(1800, ' ') + "\n";
  return text;
}

std::string Page(int layout) {
  std::string page = "<html><head><title>店铺列表</title></head><body>\n";
  for (int i = 0; i < kItems; ++i) {
    const std::string href =
        "http://shop1.1688.com/offer/" + std::to_string(600000000 + i) + ".html";
    const std::string name = "纯棉短袖T恤 男款 夏季新品 宽松大码 " + std::to_string(i);
    switch (layout) {
      case 1:
        page += "<li><div class=title><a title=\"" + name + "\" href=\"" + href +
                "\" target=_blank>" + name +
                "</a></div>\r\n<DIV class=attributes><span>￥</span> <em>19.90</em></DIV></li>\r\n";
        break;
      case 2:
        page += "<li><div class=title \r\n data-x=\"1\"><a href=\"" + href + "\" target=_blank>" +
                name +
                "</a></div>\r\n<DIV class=attributes><span>￥</span> <em>19.90</em></DIV></li>\r\n";
        break;
      case 3:
        page += "\n<div class=\"image\">\n <a href=\"" + href + "\" title=\"" + name +
                "\" target=\"_blank\"><img></a></div>\n<span class=\"y\">&yen;</span>\n        "
                "\t<em>19.90</em>\n";
        break;
      case 4:
        page += "<li><div class=\"title\">\n <a href=\"" + href + "\" target=\"_blank\">" + name +
                "</a></div>\n<div class=\"attributes\"></div><span>￥</span>\n        "
                "\t<em>19.90</em></li>\n";
        break;
      case 5:
        // Near misses: the title markers of every layout without the rest, so
        // each lazy pattern runs to the end of the page from every item.
        page += "<li><div class=title ><a href=\"" + href + "\" target=_blank>" + name +
                "</a></div>\n<div class=\"title\">\n<a href=\"" + href + "\">" + name +
                "</a></div></li>\n";
        break;
      default:
        page += "<li><div class=\"item\"><a href=\"" + href + "\">" + name + "</a></div></li>\n";
        break;
    }
    page += Filler(i);
  }
  return page + "</body></html>\n";
}

void BM_ParseListingPage(benchmark::State& state) {
  const int layout = static_cast<int>(state.range(0));
  const std::string page = Page(layout);
  std::size_t rows = 0;
  for (auto _ : state) {
    const plexomar::ListingPage parsed = plexomar::ParseListingPage(page);
    rows += parsed.rows.size();
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(rows));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  const char* label = layout == 0 ? "no layout" : layout == 5 ? "near misses, no layout" : nullptr;
  state.SetLabel(std::string(label ? std::string_view(label)
                                   : plexomar::ListingPageKindName(
                                         static_cast<plexomar::ListingPageKind>(layout))) +
                 ", " + std::to_string(page.size() / 1024) + " KB");
}
BENCHMARK(BM_ParseListingPage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
