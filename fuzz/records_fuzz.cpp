// Record lines built from hostile field texts must always read back as one
// record of the right width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/record_input.h"
#include "generate/package_check.h"
#include "generate/package_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const plexomar::ItemRecord record = plexomar::fuzz::RecordFromFuzzInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  for (auto format :
       {plexomar::PackageFormat::TaobaoCsv, plexomar::PackageFormat::BusinessAssistant}) {
    const std::string text = plexomar::RecordLine(record, format);
    const std::string bytes = plexomar::PackageFileBytes(text, format);
    const plexomar::PackageReport report = plexomar::CheckPackageBytes(bytes, {});
    if (report.records != 1) abort();
    for (const auto& issue : report.issues)
      if (issue.structural) abort();
  }
  return 0;
}
