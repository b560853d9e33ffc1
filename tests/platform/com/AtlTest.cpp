/*
 * Checks the ATL support calls that servers are built on: the table-driven QueryInterface,
 * interface pointer assignment, and a module's life from initialisation to termination. The helper
 * objects keep their reference counts where a test can read them, so each call is judged by its
 * result and by the counts it leaves. The module test lets its callbacks append to g_trace and
 * compares the whole sequence at the end, which makes the order of termination part of what is
 * checked.
 */
#include <string>
#include <vector>

#include "ComTestSupport.h"

namespace {

const IID kIidFirst = {0xA0000001, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}};
const IID kIidSecond = {0xA0000002, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2}};
const IID kIidComputed = {0xA0000003, 0, 0, {3, 3, 3, 3, 3, 3, 3, 3}};
const IID kIidRefused = {0xA0000004, 0, 0, {4, 4, 4, 4, 4, 4, 4, 4}};

// The count lives outside the object and reaching zero deletes nothing, so instances can sit on
// the stack or inside TwoFaced.
struct Counted : IUnknown {
  explicit Counted(ULONG* refs) : refs_(refs) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++*refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --*refs_; }
  ULONG* refs_;
};

// Two interfaces at different places of one object, sharing its count.
struct TwoFaced {
  ULONG refs = 0;
  Counted first{&refs};
  Counted second{&refs};
  Counted computed{&refs};
};

// S_OK ends the walk with the object found, S_FALSE sends it on to the next entry, and an error
// from an entry listed for that very interface ends it with that error.
HRESULT WINAPI Compute(void* self, REFIID iid, void** object, DWORD_PTR dw) {
  if (IsEqualIID(iid, kIidRefused)) return E_ACCESSDENIED;
  if (!IsEqualIID(iid, kIidComputed)) return S_FALSE;
  // The table's number serves as the distance in bytes from the start of the object to the part
  // wanted.
  auto* unknown = reinterpret_cast<IUnknown*>(static_cast<BYTE*>(self) + dw);
  unknown->AddRef();
  *object = unknown;
  return S_OK;
}

TEST(Atl, InternalQueryInterfaceWalksTheTable) {
  TwoFaced object;
  // Measured at run time from the object itself, so the table follows the layout of TwoFaced.
  auto offset = [&](IUnknown* part) {
    return static_cast<DWORD_PTR>(reinterpret_cast<BYTE*>(part) - reinterpret_cast<BYTE*>(&object));
  };
  // An entry without an interface is tried for requests that get that far, and one without a
  // function ends the table. A request for IUnknown is answered from the first entry, which
  // therefore must be a simple one.
  const _ATL_INTMAP_ENTRY entries[] = {
      {&kIidFirst, offset(&object.first), _ATL_SIMPLEMAPENTRY},
      {&kIidSecond, offset(&object.second), _ATL_SIMPLEMAPENTRY},
      {&kIidRefused, 0, &Compute},
      {nullptr, offset(&object.computed), &Compute},  // asked for anything not listed
      {nullptr, 0, nullptr},
  };
  struct Case {
    const IID* iid;
    HRESULT expected;
    IUnknown* result;
  };
  // kIidComputed is not listed and is reached through the open entry. IID_IDispatch gets there
  // too, but Compute answers S_FALSE, the table ends and the result is E_NOINTERFACE.
  const Case cases[] = {
      {&IID_IUnknown, S_OK, &object.first},    {&kIidFirst, S_OK, &object.first},
      {&kIidSecond, S_OK, &object.second},     {&kIidComputed, S_OK, &object.computed},
      {&kIidRefused, E_ACCESSDENIED, nullptr}, {&IID_IDispatch, E_NOINTERFACE, nullptr},
  };
  for (const Case& c : cases) {
    void* result = &result;
    ULONG before = object.refs;
    EXPECT_EQ(AtlInternalQueryInterface(&object, entries, *c.iid, &result), c.expected);
    EXPECT_EQ(result, c.result);
    // A success hands out one new reference, and a failure must leave the count alone.
    EXPECT_EQ(object.refs, before + (c.result ? 1 : 0));
  }
  EXPECT_EQ(AtlInternalQueryInterface(&object, entries, kIidFirst, nullptr), E_POINTER);
}

TEST(Atl, ComPtrAssignCountsBothSides) {
  ULONG a = 1, b = 1;
  Counted first(&a), second(&b);
  IUnknown* slot = nullptr;
  EXPECT_EQ(AtlComPtrAssign(&slot, &first), &first);
  EXPECT_EQ(a, 2u);
  // The new pointer has to be counted before the old one is released. In the other order, an
  // object whose only reference is in the slot would be gone before it is stored again.
  EXPECT_EQ(AtlComPtrAssign(&slot, &first), &first);  // assigning itself keeps it alive
  EXPECT_EQ(a, 2u);
  // The slot gives up its reference to first, from 2 to 1, and takes one on second, from 1 to 2.
  EXPECT_EQ(AtlComPtrAssign(&slot, &second), &second);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(AtlComPtrAssign(&slot, nullptr), nullptr);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(slot, nullptr);
}

std::vector<std::string> g_trace;

// Starts at zero references, so the successful query that follows its creation gives it the first
// one. Its end is traced to show when the module lets go of it.
struct ClassObject final : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!IsEqualIID(riid, IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs;
    if (left == 0) {
      g_trace.push_back("class object released");
      delete this;
    }
    return left;
  }
  ULONG refs = 0;
};

int g_created;
HRESULT WINAPI CreateClassObject(void* create, REFIID riid, LPVOID* object) {
  ++g_created;
  EXPECT_NE(create, nullptr);  // the instance creator comes along
  return (new ClassObject)->QueryInterface(riid, object);
}
HRESULT WINAPI CreateNothing(void*, REFIID, LPVOID*) { return E_NOTIMPL; }
void WINAPI Main(BOOL starting) { g_trace.push_back(starting ? "start" : "stop"); }
void WINAPI Term(DWORD_PTR dw) { g_trace.push_back("term " + std::to_string(dw)); }

using AtlModule = RegistryFixture;

TEST_F(AtlModule, CachesClassObjectsAndTerminatesInOrder) {
  static const CLSID kClass = {0xB0000001, 0, 0, {9, 9, 9, 9, 9, 9, 9, 9}};
  // Not const: the module keeps the cached class object in the entry's pCF.
  _ATL_OBJMAP_ENTRY map[] = {
      {&kClass, nullptr, &CreateClassObject, &CreateNothing, nullptr, 0, nullptr, nullptr, &Main},
      {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
  };
  _ATL_MODULE state{};
  HINSTANCE self = GetModuleHandleW(nullptr);
  ASSERT_EQ(AtlModuleInit(&state, map, self), S_OK);
  EXPECT_EQ(state.m_nLockCnt, 0);
  EXPECT_EQ(state.m_hInstResource, self);
  EXPECT_EQ(g_trace, std::vector<std::string>{"start"});

  IUnknown* first = nullptr;
  IUnknown* again = nullptr;
  ASSERT_EQ(AtlModuleGetClassObject(&state, kClass, IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(AtlModuleGetClassObject(&state, kClass, IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(first, again);
  EXPECT_EQ(g_created, 1);
  // Gives back the two client references. The map's own reference keeps the class object alive
  // until termination.
  first->Release();
  again->Release();
  void* none = &none;
  EXPECT_EQ(AtlModuleGetClassObject(&state, IID_IClassFactory, IID_IUnknown, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  // The class is known but its object lacks the interface, which is a different failure from an
  // unknown class.
  EXPECT_EQ(AtlModuleGetClassObject(&state, kClass, IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(AtlModuleGetClassObject(&state, kClass, IID_IUnknown, nullptr), E_POINTER);

  // The program has no REGISTRY resource: the update fails and writes nothing.
  EXPECT_EQ(AtlModuleUpdateRegistryFromResourceD(&state, MAKEINTRESOURCEW(101), TRUE, nullptr, nullptr),
            HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(path_));

  // Added as 1 then 2, and run as 2 then 1. The trace below also shows that they run before the
  // class object is released, and the class's own stop call comes last.
  ASSERT_EQ(AtlModuleAddTermFunc(&state, &Term, 1), S_OK);
  ASSERT_EQ(AtlModuleAddTermFunc(&state, &Term, 2), S_OK);
  ASSERT_EQ(AtlModuleTerm(&state), S_OK);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"start", "term 2", "term 1", "class object released", "stop"}));
  EXPECT_EQ(map[0].pCF, nullptr);
  EXPECT_EQ(AtlModuleTerm(&state), S_OK);  // a second termination finds nothing to do
  // After termination even a class in the map is refused.
  EXPECT_EQ(AtlModuleGetClassObject(&state, kClass, IID_IUnknown, &none), E_UNEXPECTED);
}

}  // namespace
