// Making pictures ready for the listing tools (generate/listing_picture.h):
// a 640 × 480 WebP converted to JPEG, and a 1200 × 900 PNG main picture
// squared to 1200 × 1200. Reports the median time per picture and the peak
// memory of the process doing it.
//
// Each case runs in a child process of its own, so its peak resident memory
// (from wait4) is that case's alone; the memory before its first picture
// (the library started, the input made) is reported beside it.
//
//   listing_picture_bench [--rounds N] [--json FILE]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fakesite/picture_kinds.h"
#include "generate/image_type.h"
#include "generate/listing_picture.h"

namespace {

using namespace plexomar;

struct Case {
  const char* name;
  fakesite::PictureKind kind;
  int width, height;
  PictureSettings settings;
  PictureUse use;
};

struct Figures {
  double medianMs = 0;
  double baseMb = 0;
  double peakMb = 0;
  std::string outcome;
};

double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

// In the child: one warm-up, then the timed rounds; writes "median base outcome".
int RunCase(const Case& c, int rounds, int report) {
  const std::string input = fakesite::EncodedPicture(c.kind, c.width, c.height, 7);
  ReadyPicture ready = MakeListingReady(input, c.settings, c.use);
  const double base = ResidentMb();
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ready = MakeListingReady(input, c.settings, c.use);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  const PictureSize size = ReadPictureSize(ready.bytes);
  char text[256];
  const int n = std::snprintf(
      text, sizeof text, "%.3f %.1f %s:%dx%d:%zu\n", times[times.size() / 2], base,
      std::string(PictureFormat(ready.bytes)).c_str(), size.width, size.height, ready.bytes.size());
  return write(report, text, static_cast<std::size_t>(n)) == n ? 0 : 1;
}

Figures Measure(const Case& c, int rounds) {
  int pipe_[2];
  if (pipe(pipe_) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_[0]);
    _exit(RunCase(c, rounds, pipe_[1]));
  }
  close(pipe_[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipe_[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Figures figures;
  char outcome[128] = {};
  std::sscanf(text.c_str(), "%lf %lf %127s", &figures.medianMs, &figures.baseMb, outcome);
  figures.outcome = outcome;
  figures.peakMb = usage.ru_maxrss / 1024.0;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 30;
  std::string json;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--json")
      json = argv[i + 1];
  }
  PictureSettings squared;
  squared.square = true;
  const Case cases[] = {
      {"webp_640x480_to_jpeg", fakesite::PictureKind::WebP, 640, 480, {}, PictureUse::Other},
      {"png_1200x900_squared", fakesite::PictureKind::Png, 1200, 900, squared, PictureUse::Main},
  };
  std::string out = "{\n  \"rounds\": " + std::to_string(rounds) + ",\n  \"cases\": [";
  bool first = true;
  for (const Case& c : cases) {
    const Figures f = Measure(c, rounds);
    std::printf(
        "%-24s median %.2f ms per picture, peak RSS %.1f MB (%.1f MB before the first), %s\n",
        c.name, f.medianMs, f.peakMb, f.baseMb, f.outcome.c_str());
    char entry[512];
    std::snprintf(entry, sizeof entry,
                  "%s\n    {\"name\": \"%s\", \"median_ms\": %.3f, \"peak_mb\": %.1f, "
                  "\"base_mb\": %.1f, \"outcome\": \"%s\"}",
                  first ? "" : ",", c.name, f.medianMs, f.peakMb, f.baseMb, f.outcome.c_str());
    out += entry;
    first = false;
  }
  out += "\n  ]\n}\n";
  if (!json.empty()) std::ofstream(json) << out;
  return 0;
}
