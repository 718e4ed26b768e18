// The automation runtime of platforms without one of their own: nothing to
// start and no classes, so that every object is one of the layer's built-in
// components.
#include <string_view>

#include "regex/automation_runtime.h"

namespace sl::automation::runtime {

void Start(Level) {}
void Stop(Level) {}

ObjectRef CreateInstance(std::string_view) { return ObjectRef(); }

}  // namespace sl::automation::runtime
