#include "generate/food_safety_step.h"

namespace plexomar {

void CollectFoodSafety(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
