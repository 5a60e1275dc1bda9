#include "generate/description_step.h"

namespace plexomar {

void FetchDescription(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
