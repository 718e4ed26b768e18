// The portable part of the automation layer: the name-based calls, the
// counted initialisation of the runtime, the class overrides and the creation
// of running objects. The runtime itself (automation_runtime.h) only starts,
// stops and makes instances.
#include "regex/automation.h"

#include <map>
#include <string>
#include <utility>

#include "regex/automation_runtime.h"
#include "regex/component_registry.h"
#include "regex/regexp_component.h"

namespace sl::automation {

namespace {

using Overrides = std::map<std::string, ClassFactory, std::less<>>;

Overrides& ClassOverrides() {
  static Overrides overrides;
  return overrides;
}

// Per thread, as the runtime's own initialisation is.
thread_local int32_t comDepth = 0;
thread_local int32_t oleDepth = 0;

// The layer's own components, made where the runtime has no class of the
// name or cannot make one: a system without "VBScript.RegExp" still matches.
ObjectRef BuiltInInstance(std::string_view progId) {
  if (progId == kRegExpProgId) return CreateRegExpComponent();
  return ObjectRef();
}

}  // namespace

Status Invoke(const ObjectRef& object, std::string_view name, CallKind kind,
              std::span<const Variant> args, Variant& result) {
  result.Clear();
  if (!object) return Status::NoObject;
  std::optional<MemberId> id = object->FindMember(name);
  if (!id) return Status::UnknownName;
  Status status = object->Invoke(*id, kind, args, result);
  if (status != Status::Ok) result.Clear();
  return status;
}

Variant GetProperty(const ObjectRef& object, std::string_view name, std::span<const Variant> args) {
  Variant result;
  Invoke(object, name, CallKind::PropertyGet, args, result);
  return result;
}

bool PutProperty(const ObjectRef& object, std::string_view name, const Variant& value) {
  Variant ignored;
  return Invoke(object, name, CallKind::PropertyPut, std::span(&value, 1), ignored) == Status::Ok;
}

Variant CallMethod(const ObjectRef& object, std::string_view name, std::span<const Variant> args) {
  Variant result;
  Invoke(object, name, CallKind::Method, args, result);
  return result;
}

ClassOverride OverrideClass(std::string_view progId, ClassOverride override) {
  Overrides& overrides = ClassOverrides();
  ClassOverride previous;
  if (auto it = overrides.find(progId); it != overrides.end()) {
    previous = std::move(it->second);
    overrides.erase(it);
  }
  if (override) overrides.emplace(std::string(progId), std::move(*override));
  return previous;
}

ObjectRef CreateObject(std::string_view progId) {
  // Creation only on a thread that has initialised the runtime.
  if (comDepth <= 0) return ObjectRef();
  ObjectRef object;
  const Overrides& overrides = ClassOverrides();
  if (auto it = overrides.find(progId); it != overrides.end()) {
    const ClassFactory factory = it->second;
    if (!factory) return ObjectRef();  // taken away: not registered
    object = factory();
  } else {
    object = runtime::CreateInstance(progId);
    if (!object) object = BuiltInInstance(progId);
  }
  if (!object) return ObjectRef();
  // Start: an object that cannot run is released again.
  if (!object->Run()) return ObjectRef();
  return object;
}

ObjectRef CreateBuiltInObject(std::string_view progId) {
  if (comDepth <= 0) return ObjectRef();
  ObjectRef object = BuiltInInstance(progId);
  if (!object || !object->Run()) return ObjectRef();
  return object;
}

void ComInitialize() {
  ++comDepth;
  runtime::Start(runtime::Level::kCom);
}

void ComUninitialize() {
  if (comDepth <= 0) return;
  --comDepth;
  runtime::Stop(runtime::Level::kCom);
}

int32_t ComInitDepth() { return comDepth; }

// OLE's initialisation includes one of the object runtime: both counts move.
void OleInitialize() {
  ++oleDepth;
  ++comDepth;
  runtime::Start(runtime::Level::kOle);
}

void OleUninitialize() {
  if (oleDepth <= 0) return;
  --oleDepth;
  if (comDepth > 0) --comDepth;
  runtime::Stop(runtime::Level::kOle);
}

int32_t OleInitDepth() { return oleDepth; }

}  // namespace sl::automation
