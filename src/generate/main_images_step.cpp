#include "generate/main_images_step.h"

namespace plexomar {

void StoreMainImages(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
