// Files a user hands the program: item list files and the settings file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/item_list_file.h"
#include "model/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto rows = plexomar::ParseItemListBytes(bytes);
  plexomar::ItemListText(rows);

  // The path is built once per process, and the process id in it keeps fuzzers running side by
  // side from overwriting each other's file.
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("plexomar-fuzz-" + std::to_string(getpid()) + ".ini");
  {
    // The inner block closes the stream, so the bytes are flushed before LoadAppSettings is given
    // the path.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  plexomar::LoadAppSettings(file);
  plexomar::MappingFromStored(plexomar::MappingToStored(bytes));
  return 0;
}
