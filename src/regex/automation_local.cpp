// The automation runtime of platforms without one of their own: nothing to
// start, and the built-in components as its classes.
#include <string_view>

#include "regex/automation.h"
#include "regex/automation_runtime.h"
#include "regex/regexp_component.h"

namespace sl::automation::runtime {

void Start(Level) {}
void Stop(Level) {}

ObjectRef CreateInstance(std::string_view progId) {
  if (progId == kRegExpProgId) return CreateRegExpComponent();
  return ObjectRef();
}

}  // namespace sl::automation::runtime
