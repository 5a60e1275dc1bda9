#include "generate/category_step.h"

namespace plexomar {

void ResolveCategory(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
