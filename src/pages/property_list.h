#pragma once
// A category's property list (the open-platform answer, or the same data
// from the other sources) read once into a catalogue: its properties by name
// and by parent, their values by name, the sales declarations. Whatever the
// formatting of the list — blanks, key order, escapes — the catalogue is the
// same; names and values compare with case ignored, as the listing site does.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plexomar {

/// One property of the list.
struct ListedProperty {
  std::string pid, name, parentPid, parentVid;
};

/// One standard value of a property.
struct ListedValue {
  std::string pid, vid;
  std::string alias;     // name_alias: the name items give the value
  std::string propName;  // the name of its property
};

/// A property the list declares a sales property (several values per item,
/// chosen per SKU), with its flags.
struct SalesDeclaration {
  std::string name;
  bool colour = false, input = false, must = false;
};

class PropertyCatalogue {
 public:
  PropertyCatalogue() = default;
  /// Reads listText; an unreadable text gives an empty catalogue with Error() set.
  explicit PropertyCatalogue(std::string_view listText);

  /// Why the list could not be read; "" when it was (or was empty).
  const std::string& Error() const { return error_; }
  bool Empty() const { return properties_.empty() && values_.empty(); }

  /// The properties called name (case ignored), in list order.
  std::vector<const ListedProperty*> Named(std::string_view name) const;
  /// The standard values named alias (case ignored), in list order.
  std::vector<const ListedValue*> ValuesNamed(std::string_view alias) const;
  /// The standard values of property pid, in list order.
  std::vector<const ListedValue*> ValuesOf(std::string_view pid) const;
  /// The sales declarations, in list order.
  const std::vector<SalesDeclaration>& Sales() const { return sales_; }

 private:
  void Add(ListedProperty property);
  void Add(ListedValue value);

  std::vector<ListedProperty> properties_;
  std::vector<ListedValue> values_;
  std::vector<SalesDeclaration> sales_;
  // By folded name, alias and by pid: positions in the vectors above.
  std::unordered_map<std::string, std::vector<std::size_t>> byName_, byAlias_, byPid_;
  std::string error_;

  friend class PropertyListReader;
};

/// The text with letters folded to one case as the matching compares them:
/// ASCII, Latin-1, Greek, Cyrillic and full-width Latin letters, the Kelvin
/// sign and the long s.
std::string FoldCase(std::string_view text);

}  // namespace plexomar
