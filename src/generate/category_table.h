#pragma once
// The marketplace's category ids and names, built into the program: lines of
// id "," name separated by CR LF. Ids repeat (categories listed under several
// parents, short ids of attribute values), and the first line of an id wins.
// An installation may add or replace lines with options/category_table.txt
// (same form, GBK or UTF-8); its lines win over the built-in ones.

#include <string>
#include <string_view>
#include <unordered_map>

namespace plexomar {

class CategoryTable {
 public:
  /// Builds the lookup from the built-in text (GBK) and an installation's
  /// extra text (already decoded to UTF-8; may be empty).
  CategoryTable(std::string_view builtInGbk, std::string_view extraUtf8);

  /// The name of the first line with this id; "" when there is none.
  std::string Lookup(std::string_view id) const;
  std::size_t size() const { return names_.size(); }

  /// The table of the program: the built-in lines plus the installation's
  /// file, read once on first use and shared read-only by every worker.
  static const CategoryTable& Shared();

 private:
  // Heterogeneous lookup so a string_view id needs no copy.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> names_;
};

}  // namespace plexomar
