// Marker extraction and the pipeline's kind of patterns over a realistic
// 300 KB item page, PCRE2 (our RegexObject) side by side with std::regex.
#include <benchmark/benchmark.h>

#include <regex>
#include <string>

#include "regex/regex_object.h"
#include "web/text_utils.h"

namespace {

// A page shaped like a real item page: scripts, attribute lists, image JSON,
// Chinese text, and the title markers near the end.
const std::string& Page() {
  static const std::string page = [] {
    std::string p = "<html><head><title>商品</title></head><body>\n";
    int i = 0;
    while (p.size() < 300 * 1024) {
      p += "<script>var data" + std::to_string(i) +
           " = {\"price\":\"12.50\",\"saleCount\":" + std::to_string(i * 7) + "};</script>\n";
      p += "<li data-imgs='{\"preview\":\"https://img.example.com/p" + std::to_string(i) +
           ".jpg\",\"original\":\"https://img.example.com/o" + std::to_string(i) + ".jpg\"}'>\n";
      p += "<div class=\"attr\">颜色:红色" + std::to_string(i) + "，尺码:XL，材质:棉，</div>\n";
      p += "<p>这是一段描述文字，用来模拟页面上的大量中文内容。" + std::string(200, 'x') + "</p>\n";
      ++i;
    }
    p += "<meta name=\"description\" content=\"。这是测试商品标题的详细页面。\">\n</body></html>";
    return p;
  }();
  return page;
}

const char* kPatterns[] = {
    R"re("original":"(.*?)"}'>)re",
    R"re((.*?):(.*?)，)re",
    R"re(<script>([\s\S]*?)</script>)re",
};

void BM_TextBetween(benchmark::State& state) {
  const std::string& page = Page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(plexomar::TextBetween(page, "。这是", "的详细页面。"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_TextBetween);

void BM_Pcre2(benchmark::State& state) {
  const std::string& page = Page();
  plexomar::RegexObject re;
  re.Create(kPatterns[state.range(0)]);
  int matches = 0;
  for (auto _ : state) {
    matches = re.Execute(page);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.SetLabel(kPatterns[state.range(0)]);
}
BENCHMARK(BM_Pcre2)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_StdRegex(benchmark::State& state) {
  const std::string& page = Page();
  // std::regex has no "[\s\S]" problem but no lazy-friendly engine either;
  // icase mirrors the pipeline's default options.
  std::regex re(kPatterns[state.range(0)], std::regex::ECMAScript | std::regex::icase);
  long matches = 0;
  for (auto _ : state) {
    matches = std::distance(std::sregex_iterator(page.begin(), page.end(), re),
                            std::sregex_iterator());
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.SetLabel(kPatterns[state.range(0)]);
}
BENCHMARK(BM_StdRegex)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
