// The system's "VBScript.RegExp" failing through COM itself: a component of
// the test's own is registered for the class of that ProgID in this process's
// COM class table (CoRegisterClassObject), so that the matcher's creation by
// name (CLSIDFromProgID, CoCreateInstance) reaches it as it would reach a
// broken or limited component on a user's Windows. It fails on "Execute", or
// gives a collection whose matches cannot be read; the built-in component
// then answers for the document.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <string>
#include <vector>

#include "regex/regex_matcher.h"

namespace sl {
namespace {

enum class Failure { kExecute, kItem };

// COM's interfaces are released through Release, never deleted through the
// interface: their destructors are not virtual by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A dispatch object with fixed members: names map to ids, calls to `Call`.
class Dispatch : public IDispatch {
 public:
  virtual ~Dispatch() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    const std::wstring name = names[0];
    for (size_t i = 0; i < Members().size(); ++i) {
      if (_wcsicmp(Members()[i], name.c_str()) == 0) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    return Call(id, result);
  }

 protected:
  virtual const std::vector<const wchar_t*>& Members() const = 0;
  virtual HRESULT Call(DISPID id, VARIANT* result) = 0;

 private:
  LONG references_ = 1;
};

// Two matches it cannot hand out.
class BrokenMatches final : public Dispatch {
  const std::vector<const wchar_t*>& Members() const override {
    static const std::vector<const wchar_t*> members{L"Count", L"Item"};
    return members;
  }
  HRESULT Call(DISPID id, VARIANT* result) override {
    if (id != 1 || result == nullptr) return E_OUTOFMEMORY;
    V_VT(result) = VT_I4;
    V_I4(result) = 2;
    return S_OK;
  }
};

// Takes every setting, then fails on "Execute" or gives BrokenMatches.
class FailingRegExp final : public Dispatch {
 public:
  explicit FailingRegExp(Failure failure) : failure_(failure) {}

 private:
  const std::vector<const wchar_t*>& Members() const override {
    static const std::vector<const wchar_t*> members{L"Pattern", L"IgnoreCase", L"Global",
                                                     L"Multiline", L"Execute"};
    return members;
  }
  HRESULT Call(DISPID id, VARIANT* result) override {
    if (id != 5) return S_OK;
    if (failure_ == Failure::kExecute || result == nullptr) return E_OUTOFMEMORY;
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = new BrokenMatches();
    return S_OK;
  }
  Failure failure_;
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(Failure failure) : failure_(failure) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the test's stack, past its revocation.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ++created;
    auto* object = new FailingRegExp(failure_);
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  int created = 0;

 private:
  Failure failure_;
};

#pragma GCC diagnostic pop

TEST(SystemComponentFailureTest, TheBuiltInComponentStandsInForTheDocument) {
  for (Failure failure : {Failure::kExecute, Failure::kItem}) {
    SCOPED_TRACE(failure == Failure::kExecute ? "Execute fails" : "Item fails");
    RegexMatcher matcher;  // initialises COM for the thread
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"VBScript.RegExp", &clsid), S_OK);
    Factory factory(failure);
    DWORD cookie = 0;
    ASSERT_EQ(
        CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    const bool ran = matcher.CreateAndExecute("<loc>(.*?)</loc>",
                                              "<loc>https://a.example/1</loc>\n"
                                              "<loc>https://a.example/2</loc>",
                                              false, false, true, true);
    CoRevokeClassObject(cookie);
    EXPECT_EQ(factory.created, 1) << "the registered component was not the one created";
    ASSERT_TRUE(ran);
    ASSERT_EQ(matcher.MatchCount(), 2);
    EXPECT_EQ(matcher.SubmatchText(1, 1).View(), "https://a.example/1");
    EXPECT_EQ(matcher.SubmatchText(2, 1).View(), "https://a.example/2");
  }
}

}  // namespace
}  // namespace sl
