#include "generate/sku_step.h"

namespace plexomar {

void ReadPricesAndSkus(ItemContext& ctx) {
  (void)ctx;  // filled in by the step's own work
}

}  // namespace plexomar
