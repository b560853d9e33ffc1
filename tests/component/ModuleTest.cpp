// The server module: its class object, the counting behind DllCanUnloadNow, aggregation.
#include <gtest/gtest.h>

#include "TestPlatform.h"

#include <atomic>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

// Drives the server module through its entry points and class object. Tests get a factory from
// ClassObject or an object from CreateByProgId, then compare reference counts, HRESULTs and the
// answer of CanUnloadNow. That answer depends on state the whole module shares, so a reference or
// lock left behind by one test would break the S_OK expected in another. Smart pointers are
// therefore reset before such a check, and the aggregation test releases its raw pointers by hand.
Ptr<IClassFactory> ClassObject() {
  Ptr<IClassFactory> factory;
  EXPECT_EQ(Entry<HRESULT WINAPI(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject")(CLSID_Substitution, IID_IClassFactory,
                                                                                  factory.out()),
            S_OK);
  return factory;
}

TEST(SubstitutionModule, CanUnloadOnlyWhenNothingHoldsIt) {
  ASSERT_EQ(CanUnloadNow(), S_OK);
  {
    Ptr<ISubstitution> object = CreateByProgId();
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Ptr<ISubstitution> second = CreateByProgId();
    object.reset();
    // The first object is gone but the second still holds the module, so the answer has to follow
    // a count and not the last release.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);

  Ptr<IClassFactory> factory = ClassObject();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a client holds the class object";
  factory->AddRef();
  factory->Release();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  // The lock outlives the pointer it was taken through: after the reset below no client holds
  // anything, yet the module must stay loaded.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "locked";
  // A newly fetched class object can undo the lock, because the lock belongs to the module and not
  // to one reference.
  factory = ClassObject();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(SubstitutionModule, ClassObjectIsCachedAndAnswersItsInterfaces) {
  Ptr<IClassFactory> first = ClassObject();
  Ptr<IClassFactory> second = ClassObject();
  EXPECT_EQ(first.get(), second.get());
  Ptr<IUnknown> unknown;
  EXPECT_EQ(first->QueryInterface(IID_IUnknown, unknown.out()), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(first.get()));
  // Starting from a non-null value shows that the failing call itself writes null.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(first->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  Ptr<IUnknown> nothing;
  EXPECT_EQ(Entry<HRESULT WINAPI(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject")(IID_IDispatch, IID_IClassFactory,
                                                                                  nothing.out()),
            CLASS_E_CLASSNOTAVAILABLE);
}

TEST(SubstitutionModule, CreateInstanceRefusesWhatItCannotServe) {
  Ptr<IClassFactory> factory = ClassObject();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISubstitution, nullptr), E_POINTER);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITypeLib, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  SKIP_WITHOUT_PLATFORM_SWITCHES();
  object = reinterpret_cast<void*>(1);
  // Zero lets no allocation succeed and -1 ends the failure. The result is stored and the switch
  // put back before the expectations run.
  PlatformSetHeapFailure(0);
  const HRESULT noMemory = factory->CreateInstance(nullptr, IID_ISubstitution, &object);
  PlatformSetHeapFailure(-1);
  EXPECT_EQ(noMemory, E_OUTOFMEMORY);
  EXPECT_EQ(object, nullptr);
  factory.reset();
  EXPECT_EQ(CanUnloadNow(), S_OK) << "a refused object holds nothing";
}

// An outer object that counts its own references and hands out the inner one's interfaces.
class Outer final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown is the identity of a COM object, so the outer object answers with itself; other
    // interfaces come from the inner object once there is one.
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero destroys nothing, because the test keeps this object on its stack. The count
  // starts at 1 for the test itself.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }

  std::atomic<ULONG> references{1};
  IUnknown* inner = nullptr;
};

TEST(SubstitutionModule, AggregatedObjectAnswersForItsOuterObject) {
  Ptr<IClassFactory> factory = ClassObject();
  Outer outer;

  void* refused = reinterpret_cast<void*>(1);
  // With an outer object the first request may ask for nothing but IUnknown, since that is how the
  // outer gets the inner's own, non-delegating unknown.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IDispatch, &refused), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_ISubstitution, &refused), CLASS_E_NOAGGREGATION);

  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  factory.reset();
  EXPECT_EQ(outer.references, 1u) << "the inner unknown counts for itself";

  // The inner interfaces count on the outer object and lead back to it.
  ISubstitution* dual = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_ISubstitution, reinterpret_cast<void**>(&dual)), S_OK);
  // The outer count goes 1 to 2 for dual, to 3 for viaDual, and back to 2 on its release;
  // errorInfo repeats that step, and releasing dual ends at 1.
  EXPECT_EQ(outer.references, 2u);
  IUnknown* viaDual = nullptr;
  ASSERT_EQ(dual->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaDual)), S_OK);
  EXPECT_EQ(viaDual, &outer);
  EXPECT_EQ(outer.references, 3u);
  viaDual->Release();
  ISupportErrorInfo* errorInfo = nullptr;
  ASSERT_EQ(dual->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ISubstitution), S_OK);
  errorInfo->Release();

  // The aggregated object works like a plain one.
  EXPECT_EQ(dual->SetTargetLocale(1033), S_OK);
  EXPECT_EQ(List(dual, ListKind::Time), Enumerated(1033, ListKind::Time));
  dual->Release();
  EXPECT_EQ(outer.references, 1u);
  // The factory is gone too, so it is the inner object alone that keeps the module loaded.
  EXPECT_EQ(CanUnloadNow(), S_FALSE);

  // This drops the single reference from CreateInstance, and the zero shows that none of the
  // delegated calls touched the inner count.
  EXPECT_EQ(outer.inner->Release(), 0u);
  outer.inner = nullptr;
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(SubstitutionModule, ReferenceCountsOfAPlainObject) {
  Ptr<ISubstitution> object = CreateByProgId();
  // Both interfaces share one count: creation gives 1, AddRef 2, Release 1, the query below 2, and
  // AddRef through the second interface 3.
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  Ptr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, errorInfo.out()), S_OK);
  EXPECT_EQ(errorInfo->AddRef(), 3u);
  EXPECT_EQ(errorInfo->Release(), 2u);
}

}  // namespace
