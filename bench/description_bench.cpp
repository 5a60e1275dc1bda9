// What a description costs the worker's CPU apart from the network: the
// description page read in its first form, the two image passes over a
// description with 20 images (16 image tags, 4 backgrounds) and the files
// written, with request routes that answer at once. Also the scale of bad
// input (3 MB, 300 images) and the end-of-run link pass over a whole package.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fakesite/fake_site.h"
#include "pages/item_page_reader.h"
#include "pages/older_item_page.h"
#include "generate/description_step.h"
#include "generate/hyperlink_step.h"
#include "generate/package_writer.h"
#include "web/encoding.h"
#include "web/text_utils.h"

namespace {

using namespace plexomar;
namespace fs = std::filesystem;

class QuietHost : public RunHost {
 public:
  AppSettings settings;
  void AppendProgress(const std::string&) override {}
  AppSettings LiveSettings() override { return settings; }
  ItemRow ReadRow(int) override { return {}; }
  void SelectRow(int) override {}
  void ProcessEvents() override {}
};

// A JPEG-headed body of the size of a typical description picture.
std::string ImageBytes() {
  std::string bytes = "\xFF\xD8\xFF\xE0";
  bytes.push_back('\0');
  bytes.resize(80 * 1024, 'j');
  return bytes;
}

// Seller HTML of about `kb` kilobytes holding `images` pictures (every fifth a
// background), the way real descriptions mix tables, styles and Chinese text.
std::string SellerHtml(int images, int kb) {
  std::string html;
  const std::string para =
      "<p style=\"margin:0;text-align:center\"><span style=\"font-size:14px\">"
      "纯棉面料，透气舒适，做工精细，尺码齐全。</span></p>";
  const std::size_t filler = static_cast<std::size_t>(kb) * 1024 / static_cast<std::size_t>(images);
  for (int i = 0; i < images; ++i) {
    const std::string url =
        "https://cbu01.alicdn.com/img/ibank/2024/" + std::to_string(100000 + i) + "_1234567890.jpg";
    if (i % 5 == 4)
      html += "<table width=\"750\" background=\"" + url + "\"><tr><td>背景</td></tr></table>";
    else
      html += "<img alt=\"详情\" src=\"" + url + "\" width=\"750\"/>";
    for (std::size_t size = 0; size < filler; size += para.size()) html += para;
  }
  return html;
}

DescriptionFetchers InstantFetchers(const std::string& descriptionPage) {
  const std::string image = ImageBytes();
  DescriptionFetchers f;
  f.page = [descriptionPage, image](const std::string& url, const CancelToken*) {
    return RequestOutcome::Of(url.ends_with(".js") ? descriptionPage : image);
  };
  f.simple = f.page;
  f.timed = f.page;
  return f;
}

struct Item {
  fs::path folder = fs::temp_directory_path() / "plexomar-description-bench";
  QuietHost host;
  CancelToken cancel;
  ItemContext ctx;
  Item() {
    fs::create_directories(folder);
    host.settings.downloadDescriptionImages = true;
    ctx.thread = 1;
    ctx.row = 1;
    ctx.total = 1;
    ctx.host = &host;
    ctx.cancel = &cancel;
    ctx.imageFolder = folder;
    ctx.record.title = "夏季纯棉短袖T恤 男士宽松";
    ctx.page = ReadOlderItemPage("<div data-tfs-url=\"https://itemcdn.example/desc.js\">");
  }
  ~Item() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

std::string FirstFormPage(const std::string& html) {
  const std::string escaped = ReplaceAll(ReplaceAll(html, "/", "\\/"), "\"", "\\\"");
  return Utf8ToGbk("var offer_details={\"content\":\"" + escaped + "\"};");
}

// The whole step for one item: page form, quotes, both passes, 20 files.
void BM_DescriptionWith20Images(benchmark::State& state) {
  Item item;
  const DescriptionFetchers fetchers = InstantFetchers(FirstFormPage(SellerHtml(20, 60)));
  for (auto _ : state) {
    FetchDescription(item.ctx, fetchers);
    benchmark::DoNotOptimize(item.ctx.record.description.data());
  }
  state.SetLabel("60 KB description, 20 x 80 KB images");
}
BENCHMARK(BM_DescriptionWith20Images)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same item over loopback with the real request routines and a fixed
// latency on every answer: the network bound is 21 requests x latency.
void BM_DescriptionWith20ImagesOverLoopback(benchmark::State& state) {
  const auto latency = std::chrono::milliseconds(state.range(0));
  fakesite::FakeSite site;
  const std::string image = ImageBytes();
  std::string page;
  site.Get("/desc\\.js", [&](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(page, "application/javascript");
  });
  site.Get("/img/.*", [&](const fakesite::Request&, fakesite::Response& res) {
    res.set_content(image, "image/jpeg");
  });
  fakesite::Knobs knobs;
  knobs.latency = latency;
  site.SetKnobs(knobs);
  if (!site.Start()) {
    state.SkipWithError("fakesite did not start");
    return;
  }
  page = FirstFormPage(
      ReplaceAll(SellerHtml(20, 60), "https://cbu01.alicdn.com/img/", site.Url("/img/")));
  Item item;
  item.ctx.page = ReadOlderItemPage("<div data-tfs-url=\"" + site.Url("/desc.js") + "\">");
  const DescriptionFetchers fetchers = DefaultDescriptionFetchers();
  for (auto _ : state) {
    FetchDescription(item.ctx, fetchers);
    benchmark::DoNotOptimize(item.ctx.record.description.data());
  }
  state.counters["network_bound_ms"] = 21.0 * static_cast<double>(latency.count());
  site.Stop();
}
BENCHMARK(BM_DescriptionWith20ImagesOverLoopback)
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The text work alone: images off.
void BM_DescriptionTextOnly(benchmark::State& state) {
  Item item;
  item.host.settings.downloadDescriptionImages = false;
  const DescriptionFetchers fetchers = InstantFetchers(FirstFormPage(SellerHtml(20, 60)));
  for (auto _ : state) {
    FetchDescription(item.ctx, fetchers);
    benchmark::DoNotOptimize(item.ctx.record.description.data());
  }
}
BENCHMARK(BM_DescriptionTextOnly)->Unit(benchmark::kMillisecond);

// Bad input at scale: 3 MB and 300 images, each rewrite scanning the whole text.
void BM_LargeDescription300Images(benchmark::State& state) {
  Item item;
  const DescriptionFetchers fetchers = InstantFetchers(FirstFormPage(SellerHtml(300, 3 * 1024)));
  for (auto _ : state) {
    FetchDescription(item.ctx, fetchers);
    benchmark::DoNotOptimize(item.ctx.record.description.data());
  }
}
BENCHMARK(BM_LargeDescription300Images)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a CSV record costs to fit GBK: a 60 KB description and the usual
// fields, all GBK already (the common case: nothing changes).
void BM_FitRecordToGbk(benchmark::State& state) {
  ItemRecord record;
  record.title = "纯棉圆领短袖T恤 夏季新款 宽松百搭";
  record.description = SellerHtml(20, 60);
  record.cateProps = "20000:3260001;13021751:573570674;20021:105255;1627207:28320;";
  record.skuProps = "36.50:210::20509:28317;1627207:3232483;34.50:200::20509:28316;";
  record.propAlias = "1627207:28320:白色;1627207:28341:黑色;";
  for (auto _ : state) {
    ItemRecord copy = record;
    benchmark::DoNotOptimize(FitRecordToGbk(copy));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.description.size()));
}
BENCHMARK(BM_FitRecordToGbk)->Unit(benchmark::kMicrosecond);

// The end-of-run pass over 1000 records of 60 KB descriptions with 5 links each.
void BM_LinksOverAPackage(benchmark::State& state) {
  const auto mode = static_cast<HyperlinkMode>(state.range(0));
  ItemRecord record;
  record.title = "标题";
  record.description = SellerHtml(20, 60);
  for (int i = 0; i < 5; ++i)
    record.description += "<a href=\"https://shop.example/" + std::to_string(i) + "\">店铺</a>";
  const std::vector<ItemRecord> package(1000, record);
  for (auto _ : state) {
    std::vector<ItemRecord> records = package;
    ApplyHyperlinkModeToRecords(records, mode, "https://mine.example/");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * package.size() * record.description.size()));
}
BENCHMARK(BM_LinksOverAPackage)
    ->Arg(static_cast<int>(HyperlinkMode::Remove))
    ->Arg(static_cast<int>(HyperlinkMode::Replace))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
