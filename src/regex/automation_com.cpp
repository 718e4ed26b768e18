// The automation runtime of Windows: COM. Objects are created from their ProgID
// in process and driven through IDispatch by name; values cross as VARIANTs.
// Every interface pointer, BSTR and VARIANT is owned by a small RAII holder,
// and every failure ends quietly in the empty result the layer expects.
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/automation.h"
#include "regex/automation_runtime.h"

namespace sl::automation {

namespace {

// One reference on a COM interface.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) {
    ComPtr copy(other);
    std::swap(pointer_, copy.pointer_);
    return *this;
  }
  // Takes over a reference the caller already holds.
  static ComPtr Adopt(T* pointer) {
    ComPtr p;
    p.pointer_ = pointer;
    return p;
  }
  // Adds a reference of its own.
  static ComPtr Share(T* pointer) {
    if (pointer) pointer->AddRef();
    return Adopt(pointer);
  }
  void Reset() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Gives up the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }

 private:
  T* pointer_ = nullptr;
};

// A VARIANT that clears what it holds when it goes.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  ~OwnedVariant() { VariantClear(&value_); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  OwnedVariant(OwnedVariant&& other) noexcept {
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  VARIANT* Get() { return &value_; }
  const VARIANT& Ref() const { return value_; }

 private:
  VARIANT value_;
};

std::wstring AsciiWide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

Status StatusOf(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return Status::Ok;
    case DISP_E_UNKNOWNNAME:
      return Status::UnknownName;
    case DISP_E_MEMBERNOTFOUND:
      return Status::MemberNotFound;
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
      return Status::BadArgCount;
    case DISP_E_TYPEMISMATCH:
    case DISP_E_BADVARTYPE:
      return Status::TypeMismatch;
    case DISP_E_OVERFLOW:
      return Status::Overflow;
    default:
      return Status::ComponentError;
  }
}

class ComObject;

// Our value as a VARIANT the callee may read; false when it has no COM form
// (an object of the layer's own that COM cannot reach).
bool ToVariant(const Variant& value, OwnedVariant& out);
// A VARIANT from a callee as our value.
Variant FromVariant(const VARIANT& value);

// An automation object of COM, reached through its IDispatch.
class ComObject final : public Object {
 public:
  explicit ComObject(ComPtr<IDispatch> dispatch) : dispatch_(std::move(dispatch)) {}

  std::optional<MemberId> FindMember(std::string_view name) const override {
    std::wstring wide = AsciiWide(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
      return std::nullopt;
    }
    return static_cast<MemberId>(id);
  }

  Status Invoke(MemberId id, CallKind kind, std::span<const Variant> args,
                Variant& result) override {
    // IDispatch takes the arguments last first.
    std::vector<OwnedVariant> owned(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      if (!ToVariant(args[i], owned[args.size() - 1 - i])) return Status::TypeMismatch;
    }
    std::vector<VARIANT> passed;
    passed.reserve(owned.size());
    for (const OwnedVariant& v : owned) passed.push_back(v.Ref());

    DISPPARAMS params{};
    params.rgvarg = passed.empty() ? nullptr : passed.data();
    params.cArgs = static_cast<UINT>(passed.size());
    DISPID named = DISPID_PROPERTYPUT;
    WORD flags = DISPATCH_METHOD;
    if (kind == CallKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
    if (kind == CallKind::PropertyPut) {
      flags = DISPATCH_PROPERTYPUT;
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    OwnedVariant returned;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    const HRESULT hr = dispatch_->Invoke(
        static_cast<DISPID>(id), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
        kind == CallKind::PropertyPut ? nullptr : returned.Get(), &exception, &badArgument);
    // The exception's texts are the caller's to free.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) return StatusOf(hr);
    result = FromVariant(returned.Ref());
    return Status::Ok;
  }

  IDispatch* Dispatch() const { return dispatch_.Get(); }

 private:
  ComPtr<IDispatch> dispatch_;
};

bool ToVariant(const Variant& value, OwnedVariant& out) {
  VARIANT& v = *out.Get();
  switch (value.Kind()) {
    case VariantKind::Empty:
      return true;
    case VariantKind::Null:
      v.vt = VT_NULL;
      return true;
    case VariantKind::Boolean:
      v.vt = VT_BOOL;
      v.boolVal = value.BoolValue() ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case VariantKind::Int32:
      v.vt = VT_I4;
      v.lVal = value.Int32Value();
      return true;
    case VariantKind::Double:
      v.vt = VT_R8;
      v.dblVal = value.DoubleValue();
      return true;
    case VariantKind::String: {
      const std::u16string_view s = value.StringValue();
      BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()),
                                 static_cast<UINT>(s.size()));
      if (!b && !s.empty()) return false;
      v.vt = VT_BSTR;
      v.bstrVal = b;
      return true;
    }
    case VariantKind::Object: {
      const ObjectRef object = value.ObjectValue();
      const auto* com = dynamic_cast<const ComObject*>(object.Get());
      if (!com) return false;
      v.vt = VT_DISPATCH;
      v.pdispVal = ComPtr<IDispatch>::Share(com->Dispatch()).Detach();
      return true;
    }
  }
  return false;
}

Variant FromVariant(const VARIANT& value) {
  const VARIANT* v = &value;
  if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  switch (v->vt) {
    case VT_EMPTY:
      return Variant();
    case VT_NULL:
      return Variant::Null();
    case VT_BOOL:
      return Variant::FromBool(v->boolVal != VARIANT_FALSE);
    case VT_I4:
      return Variant::FromInt32(v->lVal);
    case VT_R8:
      return Variant::FromDouble(v->dblVal);
    case VT_BSTR: {
      const auto* chars = reinterpret_cast<const char16_t*>(v->bstrVal);
      return Variant::FromString(chars ? std::u16string(chars, SysStringLen(v->bstrVal))
                                       : std::u16string());
    }
    case VT_DISPATCH:
      if (!v->pdispVal) return Variant();
      return Variant::FromObject(
          ObjectRef(std::make_shared<ComObject>(ComPtr<IDispatch>::Share(v->pdispVal))));
    default:
      break;
  }
  // Other numbers (small and unsigned integers, currency, dates) as a 32-bit
  // integer where they are one, else as a double; anything else as its string.
  OwnedVariant changed;
  // The source is only read; the function's signature lacks the const.
  auto* source = const_cast<VARIANT*>(v);
  if (SUCCEEDED(VariantChangeType(changed.Get(), source, 0, VT_I4))) {
    return Variant::FromInt32(changed.Ref().lVal);
  }
  if (SUCCEEDED(VariantChangeType(changed.Get(), source, 0, VT_R8))) {
    return Variant::FromDouble(changed.Ref().dblVal);
  }
  if (SUCCEEDED(VariantChangeType(changed.Get(), source, 0, VT_BSTR))) {
    return FromVariant(changed.Ref());
  }
  return Variant();
}

// Whether each initialisation of this thread succeeded, so that only those
// are balanced by an uninitialisation.
thread_local std::vector<bool> comStarts;
thread_local std::vector<bool> oleStarts;

}  // namespace

namespace runtime {

void Start(Level level) {
  if (level == Level::kOle) {
    oleStarts.push_back(SUCCEEDED(::OleInitialize(nullptr)));
  } else {
    comStarts.push_back(SUCCEEDED(::CoInitialize(nullptr)));
  }
}

void Stop(Level level) {
  std::vector<bool>& starts = level == Level::kOle ? oleStarts : comStarts;
  if (starts.empty()) return;
  const bool started = starts.back();
  starts.pop_back();
  if (!started) return;
  if (level == Level::kOle) {
    ::OleUninitialize();
  } else {
    ::CoUninitialize();
  }
}

ObjectRef CreateInstance(std::string_view progId) {
  const std::wstring name = AsciiWide(progId);
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) return ObjectRef();
  IDispatch* dispatch = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&dispatch))) ||
      !dispatch) {
    return ObjectRef();
  }
  return ObjectRef(std::make_shared<ComObject>(ComPtr<IDispatch>::Adopt(dispatch)));
}

}  // namespace runtime

}  // namespace sl::automation
