#include "generate/property_matching_step.h"

namespace plexomar {

void MatchItemProperties(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
