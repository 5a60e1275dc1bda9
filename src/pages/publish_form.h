#pragma once
// The attribute ids of the business tool's publish form, and the SPU level
// answers below a value: the publish page embeds its attribute list as JSON
// (in a script, or entity-escaped in an input's value), the SPU service
// answers with JSONP. Both are read into one list of attributes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plexomar {

/// One attribute of the form: its id, name, the ids of the attributes that
/// depend on its value, and its standard values.
struct FormAttribute {
  std::string fid, name;
  std::vector<std::string> childrenFids;
  std::vector<std::pair<std::string, std::string>> values;  // name, vid
};

/// An attribute of the item with the id the publish form (or a level below
/// it) gives its name: what the Business Assistant package lists of it.
struct AttributePair {
  std::string id;
  std::string value;
};

/// The attributes of a category's publish form as the steps look them up.
struct PublishForm {
  std::vector<FormAttribute> page;    // the publish page's own, in page order
  std::vector<FormAttribute> others;  // the item page's attribute ids, then the SPU levels

  /// The first attribute of the publish page called name (case ignored),
  /// else the first whose name holds it; null when none.
  const FormAttribute* OnPage(std::string_view name) const;
  /// The same over the publish page's attributes and then the others.
  const FormAttribute* Anywhere(std::string_view name) const;
  /// The vid of the first standard value called name (case ignored) of any
  /// attribute of the publish page; "" when none.
  std::string ValueId(std::string_view name) const;
};

/// The attributes of every JSON list the publish page embeds (objects with a
/// "fid"), in page order; none when the page has no readable one.
std::vector<FormAttribute> ReadPublishPage(std::string_view page);
/// The attributes of an SPU level answer (JSONP or JSON), in answer order.
std::vector<FormAttribute> ReadSpuLevelAnswer(std::string_view answer);

}  // namespace plexomar
