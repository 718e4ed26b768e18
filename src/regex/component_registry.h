// Classes that CreateObject makes in place of the runtime's own, by ProgID:
// how a test takes a component away, puts a failing one in, or spies on one.
// Portable: the same on every runtime.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "regex/variant.h"

namespace sl::automation {

// Makes a new instance of a class; none when it cannot.
using ClassFactory = std::function<ObjectRef()>;

// What CreateObject does for one ProgID: nothing set (the runtime's own
// class), or a factory, where an empty factory stands for a class that is
// not registered.
using ClassOverride = std::optional<ClassFactory>;

// Sets the override of `progId` and returns the one set before.
ClassOverride OverrideClass(std::string_view progId, ClassOverride override);

// Replaces the class of `progId` for its lifetime (an empty factory: no such
// class) and restores the previous state afterwards.
class ScopedClass {
 public:
  ScopedClass(std::string_view progId, ClassFactory factory)
      : progId_(progId), previous_(OverrideClass(progId, std::move(factory))) {}
  ~ScopedClass() { OverrideClass(progId_, std::move(previous_)); }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

 private:
  std::string progId_;
  ClassOverride previous_;
};

}  // namespace sl::automation
