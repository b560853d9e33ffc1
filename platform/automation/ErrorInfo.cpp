// Error information: the object CreateErrorInfo makes, and the calling thread's one slot that
// SetErrorInfo fills and GetErrorInfo empties.
#include <atomic>
#include <new>

#include "Platform.h"
#include "Guard.h"
#include "PerThread.h"

namespace {

// The two interfaces on one object; its texts are its own copies.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  ErrorInfo() = default;
  // Copying is deleted because the object owns three strings: a member-wise copy would hold the
  // same pointers, and both destructors would free them.
  ErrorInfo(const ErrorInfo&) = delete;
  ErrorInfo& operator=(const ErrorInfo&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // Both bases derive from IUnknown, so the cast has to pick one. IUnknown is answered with the
    // IErrorInfo base whichever interface the caller asks through, which keeps the object's COM
    // identity to one pointer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
      *object = static_cast<IErrorInfo*>(this);
    } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
      *object = static_cast<ICreateErrorInfo*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    // fetch_sub returns the count before the subtraction, so the last release sees 1 and gets 0
    // here. The result sits in a local because no member may be read after the delete.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Copy(source_, source); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override { return Copy(description_, description); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return Copy(helpFile_, helpFile); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
    if (!helpContext) return E_INVALIDARG;
    *helpContext = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Keep(source, &source_); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override { return Keep(description, &description_); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Keep(helpFile, &helpFile_); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
    helpContext_ = helpContext;
    return S_OK;
  }

 private:
  // Private, so the object ends only through Release. A field never set is null, which
  // SysFreeString accepts.
  ~ErrorInfo() {
    SysFreeString(source_);
    SysFreeString(description_);
    SysFreeString(helpFile_);
  }

  // A text never set reads as null, as an empty one does not.
  static HRESULT Copy(BSTR text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!text) return S_OK;
    *out = SysAllocStringLen(text, SysStringLen(text));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Keep(LPOLESTR text, BSTR* field) {
    BSTR copy = nullptr;
    // The copy is made before the old text is freed, so a failed allocation leaves the field as it
    // was. A null text skips the allocation and clears the field.
    if (text && !(copy = SysAllocString(text))) return E_OUTOFMEMORY;
    SysFreeString(*field);
    *field = copy;
    return S_OK;
  }

  // Starts at 1 for the creator: CreateErrorInfo hands the object out without another AddRef.
  std::atomic<ULONG> references_{1};
  GUID guid_ = GUID_NULL;
  BSTR source_ = nullptr, description_ = nullptr, helpFile_ = nullptr;
  DWORD helpContext_ = 0;
};

// The thread's error object, released with the thread when nobody took it.
struct Slot {
  // Holds one counted reference, or null when the slot is empty.
  IErrorInfo* info = nullptr;
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() {
    if (info) info->Release();
  }
};
constinit thread_local support::PerThread<Slot> t_Slot;

}  // namespace

extern "C" {

HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  auto* made = new (std::nothrow) ErrorInfo();
  if (!made) return E_OUTOFMEMORY;
  *info = made;
  return S_OK;
}

HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  return support::GuardResult([&] {
    Slot& slot = t_Slot.Get();
    // The new reference is taken before the old one is dropped. If the same object is set again
    // and the slot has its last reference, the reverse order would destroy it. A null info just
    // empties the slot.
    if (info) info->AddRef();
    IErrorInfo* before = slot.info;
    slot.info = info;
    // Released only after the slot holds its new value, since Release can run code that uses this
    // slot again.
    if (before) before->Release();
    return S_OK;
  });
}

HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  return support::GuardResult([&] {
    Slot& slot = t_Slot.Get();
    *info = slot.info;
    // The slot's reference passes to the caller, so the count does not change. A second call in a
    // row finds null and returns S_FALSE.
    slot.info = nullptr;
    return *info ? S_OK : S_FALSE;
  });
}

}  // extern "C"
