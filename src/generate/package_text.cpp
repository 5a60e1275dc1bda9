#include "generate/package_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "generate/record_row.h"

namespace plexomar {
namespace {

// A file of its own in folder that no other program can open: O_TMPFILE
// where the file system has it, else a named one whose name goes at once.
int NamelessFile(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string name = (folder / ".plexomar-records-XXXXXX").string();
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// One record: its row's length on a line of its own, then the row.
bool WriteEntry(std::FILE* file, const std::string& row) {
  return std::fprintf(file, "%zu\n", row.size()) > 0 &&
         std::fwrite(row.data(), 1, row.size(), file) == row.size();
}

std::optional<ItemRecord> ReadEntry(std::FILE* file) {
  std::size_t size = 0;
  if (std::fscanf(file, "%zu", &size) != 1 || std::fgetc(file) != '\n') return std::nullopt;
  std::string row(size, '\0');
  if (std::fread(row.data(), 1, size, file) != size) return std::nullopt;
  return ReadRecordRow(row);
}

}  // namespace

PackageText::~PackageText() {
  if (disk_) std::fclose(disk_);
}

bool PackageText::KeepOnDisk(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  if (disk_) return true;
  const int fd = NamelessFile(folder);
  if (fd < 0) return false;
  disk_ = ::fdopen(fd, "w+b");
  if (!disk_) ::close(fd);
  return disk_ != nullptr;
}

void PackageText::AppendRecord(ItemRecord record, const std::vector<RecordWarning>& lost) {
  std::lock_guard lock(mutex_);
  // A file that failed once keeps what it has; the rest stays in memory, after it.
  if (!records_.empty() || !Spill(record)) records_.push_back(std::move(record));
  ++successes_;
  for (RecordWarning warning : lost) ++warnings_[warning];
}

bool PackageText::Spill(const ItemRecord& record) {
  if (!disk_) return false;
  if (!WriteEntry(disk_, RecordRow(record))) {
    // What the failed write left half-way is cut off by the count of whole entries.
    std::clearerr(disk_);
    return false;
  }
  ++onDisk_;
  return true;
}

bool PackageText::Load() {
  std::lock_guard lock(mutex_);
  if (!disk_ || onDisk_ == 0) return true;
  std::vector<ItemRecord> read;
  read.reserve(static_cast<std::size_t>(onDisk_) + records_.size());
  bool whole = std::fflush(disk_) == 0 && std::fseek(disk_, 0, SEEK_SET) == 0;
  for (int i = 0; whole && i < onDisk_; ++i) {
    std::optional<ItemRecord> record = ReadEntry(disk_);
    whole = record.has_value();
    if (whole) read.push_back(std::move(*record));
  }
  for (ItemRecord& record : records_) read.push_back(std::move(record));
  records_ = std::move(read);
  onDisk_ = 0;
  // Unload writes the file anew from its start; one that cannot be emptied
  // is given up, and the records stay in memory.
  if (std::fseek(disk_, 0, SEEK_SET) != 0 || ::ftruncate(::fileno(disk_), 0) != 0) {
    std::fclose(disk_);
    disk_ = nullptr;
  }
  return whole;
}

void PackageText::Unload() {
  std::lock_guard lock(mutex_);
  if (!disk_ || onDisk_ != 0) return;
  std::vector<ItemRecord> kept;
  for (ItemRecord& record : records_)
    if (!kept.empty() || !Spill(record)) kept.push_back(std::move(record));
  records_ = std::move(kept);
}

}  // namespace plexomar
