// Outside Windows programs there is no Wine.
#include "backend_expectations.h"

namespace sl {

bool UnderWine() { return false; }

}  // namespace sl
