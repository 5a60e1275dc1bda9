#pragma once
// Reads a written package back with a reader of its own (not the writer's
// code) and reports what a listing tool would trip over: header lines,
// column counts, the fixed columns, field forms, picture entries whose image
// file is missing or empty, and the UTF-16 framing of the Business Assistant file.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generate/record_warnings.h"

namespace plexomar {

struct PackageIssue {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  int record = 0;  // 1-based record number; 0 for the file as a whole
  std::string message;
  /// The record's framing is broken (field count, quoting, a TAB or line break
  /// inside a field): a reader would shift every later column.
  bool structural = false;
};

struct PackageReport {
  /// Issues kept in full: a damaged file may hold millions, which are counted.
  static constexpr std::size_t kKeptIssues = 100;
  int format = 0;  // 4 or 5; 0 when the file is neither
  int records = 0;
  std::vector<PackageIssue> issues;  // the first kKeptIssues
  int errors = 0;                    // all of them, kept or not
  int warnings = 0;
  /// Records that went in but not whole, by what they lost (CSV packages; of
  /// the Business Assistant's, SKU values their attributes do not list).
  std::map<RecordWarning, int> recordWarnings;
  /// Well-formed: no errors (warnings allowed).
  bool Ok() const;
  int ErrorCount() const;
};

/// Checks the package file's bytes; imageFolder is where its images lie
/// (the file's path without extension); empty to skip the image checks.
PackageReport CheckPackageBytes(const std::string& bytes, const std::filesystem::path& imageFolder);
/// Reads and checks the package at path (image folder beside it).
PackageReport CheckPackageFile(const std::filesystem::path& path);

/// Splits one CSV record (quotes doubled inside quoted fields) at the separator.
/// Returns false when a quoted field is not closed or a quote stands inside a plain field.
bool SplitQuotedRecord(const std::string& line, char separator, std::vector<std::string>& fields);

}  // namespace plexomar
