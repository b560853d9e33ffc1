/*
 * Calls a test object's methods through Invoke and checks how arguments are matched, converted and
 * passed, what comes back, and which error and argument index a bad call gives. The fixture loads
 * the test type library, takes the description of IID_IExtended from it and builds a new
 * CalculatorObject on that for each test. Args collects arguments in call order; Call looks up the
 * member, clears the earlier outcome and leaves the new one in result_ and argError_. Tests that
 * need null or unusual parameters call Invoke directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CalculatorObject.h"
#include "Platform.h"

namespace {

// Widens byte by byte, which is right for ASCII text alone.
std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Arguments in call order; DISPPARAMS wants them reversed.
class Args {
 public:
  Args() = default;
  // A copy would hold the same BSTRs and free them a second time.
  Args(const Args&) = delete;
  // Frees the strings made by Str. VariantClear leaves the target of a VT_BYREF value alone, so
  // what Ref points to stays the test's to free.
  ~Args() {
    for (VARIANT& v : values_) VariantClear(&v);
  }
  Args& I4(LONG n) {
    return Push([&](VARIANT& v) { v.vt = VT_I4, v.lVal = n; });
  }
  Args& R8(double d) {
    return Push([&](VARIANT& v) { v.vt = VT_R8, v.dblVal = d; });
  }
  Args& Bool(bool b) {
    return Push([&](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  Args& Str(const char16_t* s) {
    return Push([&](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(s); });
  }
  // The target must outlive the call. A null p makes a reference to nothing, which the error rows
  // use.
  Args& Ref(VARTYPE vt, void* p) {
    return Push([&](VARIANT& v) { v.vt = static_cast<VARTYPE>(VT_BYREF | vt), v.byref = p; });
  }
  // VT_ERROR with DISP_E_PARAMNOTFOUND is the Automation marker for a positional argument that is
  // left out.
  Args& Missing() {
    return Push([&](VARIANT& v) { v.vt = VT_ERROR, v.scode = DISP_E_PARAMNOTFOUND; });
  }
  // Gives a bare type tag, such as VT_NULL or an unknown one. The zero value leaves the destructor
  // nothing to free.
  Args& Raw(VARTYPE vt) {
    return Push([&](VARIANT& v) { v.vt = vt, v.llVal = 0; });
  }

  // The result points into this object and holds until the next call of Params or the end of the
  // Args. After I4(40).I4(2), rgvarg[0] is 2 and rgvarg[1] is 40.
  DISPPARAMS* Params() {
    reversed_.assign(values_.rbegin(), values_.rend());
    params_ = {reversed_.empty() ? nullptr : reversed_.data(), nullptr, static_cast<UINT>(reversed_.size()), 0};
    return &params_;
  }

 private:
  // Appends a shallow copy of the filled value, so values_ becomes the owner of any string in it.
  // Returning *this lets calls be chained.
  template <class F>
  Args& Push(F fill) {
    VARIANT v;
    VariantInit(&v);
    fill(v);
    values_.push_back(v);
    return *this;
  }
  std::vector<VARIANT> values_;
  std::vector<VARIANT> reversed_;  // shallow copies: owned by values_
  DISPPARAMS params_{};
};

class InvokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadTypeLib(Wide(TEST_TYPELIB_FILE).c_str(), &lib_), S_OK);
    ITypeInfo* info;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_IExtended, &info), S_OK);
    object_ = new CalculatorObject(info);
    info->Release();
  }
  void TearDown() override {
    // The object goes before the library that its description came from.
    delete object_;
    lib_->Release();
    VariantClear(&result_);
  }

  DISPID Id(const char16_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 0;
    EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id), S_OK) << "no member";
    return id;
  }

  // Clearing result_ first frees the string of an earlier call. No test here has an argument index
  // of 12345, so finding it afterwards means that Invoke left argError_ alone. No exception record
  // is passed.
  HRESULT Call(const char16_t* name, Args& args, WORD flags = DISPATCH_METHOD) {
    VariantClear(&result_);
    argError_ = 12345;
    return object_->Invoke(Id(name), IID_NULL, 0x0409, flags, args.Params(), &result_, nullptr, &argError_);
  }

  ITypeLib* lib_ = nullptr;
  CalculatorObject* object_ = nullptr;
  VARIANT result_{};
  UINT argError_ = 0;
};

TEST_F(InvokeTest, PassesArgumentsInDeclaredOrderAndReturnsTheRetval) {
  Args a;
  a.I4(40).I4(2);
  ASSERT_EQ(Call(u"Add", a), S_OK);
  EXPECT_EQ(result_.vt, VT_I4);
  EXPECT_EQ(result_.lVal, 42);

  // 40 + 2 is 42 in either order, so it is the concatenation that proves the order: reversed, it
  // would give "cdab". The lower-case name also shows that lookup ignores case.
  Args b;
  b.Str(u"ab").Str(u"cd");
  ASSERT_EQ(Call(u"concat", b), S_OK);
  ASSERT_EQ(result_.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result_.bstrVal), u"abcd");

  Args none;
  ASSERT_EQ(Call(u"Touch", none), S_OK);
  EXPECT_EQ(object_->touched, 1);
  EXPECT_EQ(result_.vt, VT_EMPTY);
}

TEST_F(InvokeTest, CoercesArgumentsToTheDeclaredTypes) {
  Args a;
  // The spaces around the number are accepted. Rounding the half upwards would give 43 instead of
  // 42.
  a.Str(u" 40 ").R8(2.5);  // 2.5 rounds to 2
  ASSERT_EQ(Call(u"Add", a), S_OK);
  EXPECT_EQ(result_.lVal, 42);

  Args b;
  b.I4(12).Bool(true);
  ASSERT_EQ(Call(u"Concat", b), S_OK);
  // VARIANT_TRUE is -1, so as text it becomes "-1"; the hyphen is a minus sign, not a separator.
  EXPECT_EQ(std::u16string(result_.bstrVal), u"12-1");

  // A reference passed for a by-value parameter is read through: 5 + 1 is 6.
  LONG byRef = 5;
  Args c;
  c.Ref(VT_I4, &byRef).I4(1);
  ASSERT_EQ(Call(u"Add", c), S_OK);
  EXPECT_EQ(result_.lVal, 6);

  Args d;
  d.Bool(false);
  ASSERT_EQ(Call(u"Negate", d), S_OK);
  EXPECT_EQ(result_.vt, VT_BOOL);
  EXPECT_EQ(result_.boolVal, VARIANT_TRUE);
}

// Under a convention such as x86-64 System V, integers and reals fill separate sets of registers
// and the rest goes on the stack. Mixed lists show whether each argument lands where the method
// looks for it.
TEST_F(InvokeTest, MixesRealAndIntegerRegistersAndStackArguments) {
  Args a;
  a.R8(2.0).Str(u"3").R8(0.5);
  ASSERT_EQ(Call(u"Scale", a), S_OK);
  EXPECT_EQ(result_.vt, VT_R8);
  EXPECT_EQ(result_.dblVal, 6.5);

  // With ten integers in a row, the six integer registers of that convention run out while
  // registers for reals are still free.
  Args m;
  for (LONG i = 1; i <= 10; ++i) m.I4(i);
  m.R8(0.5).I4(1).R8(0.25);
  ASSERT_EQ(Call(u"Many", m), S_OK);
  // 385 is the sum of the squares 1 to 100, so each of the first ten integers counts by its
  // position: with 1 and 2 swapped it would be 384. The other terms agree with 11 * 1, 100 * 0.5
  // and 1000 * 0.25.
  EXPECT_EQ(result_.dblVal, 385 + 11 + 50 + 250);
}

TEST_F(InvokeTest, FillsOutParametersThroughReferences) {
  BSTR first = nullptr, rest = nullptr;
  Args a;
  a.Str(u"one two three").Ref(VT_BSTR, &first).Ref(VT_BSTR, &rest);
  ASSERT_EQ(Call(u"Split", a), S_OK);
  EXPECT_EQ(std::u16string(first), u"one");
  EXPECT_EQ(std::u16string(rest), u"two three");
  // Strings returned through references belong to the caller, and the destructor of Args does not
  // free them.
  SysFreeString(first);
  SysFreeString(rest);

  VARIANT list;
  VariantInit(&list);
  Args b;
  b.I4(2).Ref(VT_VARIANT, &list);
  ASSERT_EQ(Call(u"Fill", b), S_OK);
  ASSERT_EQ(list.vt, VT_ARRAY | VT_BSTR);
  LONG one = 1;
  BSTR item;
  ASSERT_EQ(SafeArrayGetElement(list.parray, &one, &item), S_OK);
  EXPECT_EQ(std::u16string(item), u"item1");
  // SafeArrayGetElement handed out a copy, so it is freed apart from the list.
  SysFreeString(item);
  VariantClear(&list);

  // The value travels both ways: 9 goes in and -9 comes back in the same variable.
  LONG value = 9;
  Args c;
  c.Ref(VT_I4, &value);
  ASSERT_EQ(Call(u"Swap", c), S_OK);
  EXPECT_EQ(value, -9);
}

TEST_F(InvokeTest, OptionalVariantMayBeOmittedOrMarkedMissing) {
  Args a;
  a.I4(1);
  ASSERT_EQ(Call(u"Describe", a), S_OK);
  // The number is the type tag the method saw: 3 is VT_I4, 8 is VT_BSTR and 5 is VT_R8. Leaving
  // out the last argument and marking it missing must look the same to the method.
  EXPECT_EQ(std::u16string(result_.bstrVal), u"vt3 missing");

  Args b;
  b.Str(u"x").Missing();
  ASSERT_EQ(Call(u"Describe", b), S_OK);
  EXPECT_EQ(std::u16string(result_.bstrVal), u"vt8 missing");

  VARIANT inner;
  VariantInit(&inner);
  inner.vt = VT_R8;
  Args c;
  // The reference to a VARIANT is followed, so the method reports the inner tag 5 and not a
  // VT_BYREF one.
  c.Ref(VT_VARIANT, &inner).I4(2);
  ASSERT_EQ(Call(u"Describe", c), S_OK);
  EXPECT_EQ(std::u16string(result_.bstrVal), u"vt5 vt3");
}

// The index counts in the reversed array: of two arguments, the first has index 1 and the second
// index 0. A wrong number of arguments blames none of them, so argError_ keeps its 12345.
TEST_F(InvokeTest, ReportsEachErrorWithTheArgumentIndex) {
  struct Row {
    const char* what;
    const char16_t* member;
    void (*build)(Args&);
    HRESULT hr;
    UINT argError;  // 12345: not set
  };
  // Static, so that the lambdas can name it without a capture; a capturing lambda would not
  // convert to the function pointer in Row.
  static BSTR s_out;
  const Row rows[] = {
      {"too many", u"Add", [](Args& a) { a.I4(1).I4(2).I4(3); }, DISP_E_BADPARAMCOUNT, 12345},
      {"too few", u"Add", [](Args& a) { a.I4(1); }, DISP_E_BADPARAMCOUNT, 12345},
      {"none for two", u"Concat", [](Args&) {}, DISP_E_BADPARAMCOUNT, 12345},
      {"text not a number", u"Add", [](Args& a) { a.Str(u"x").I4(1); }, DISP_E_TYPEMISMATCH, 1},
      {"second argument", u"Add", [](Args& a) { a.I4(1).Str(u""); }, DISP_E_TYPEMISMATCH, 0},
      {"null to long", u"Add", [](Args& a) { a.I4(1).Raw(VT_NULL); }, DISP_E_TYPEMISMATCH, 0},
      {"overflow", u"Add", [](Args& a) { a.R8(1e20).I4(1); }, DISP_E_OVERFLOW, 1},
      {"unknown type", u"Add", [](Args& a) { a.Raw(0x0FFF).I4(1); }, DISP_E_TYPEMISMATCH, 1},
      {"dangling reference", u"Add", [](Args& a) { a.Ref(VT_I4, nullptr).I4(1); }, DISP_E_TYPEMISMATCH, 1},
      {"out by value", u"Split", [](Args& a) { a.Str(u"a b").Str(u"").Ref(VT_BSTR, &s_out); }, DISP_E_TYPEMISMATCH, 1},
      {"out of another type", u"Swap", [](Args& a) { a.Ref(VT_BSTR, &s_out); }, DISP_E_TYPEMISMATCH, 0},
      {"out null", u"Swap", [](Args& a) { a.Ref(VT_I4, nullptr); }, DISP_E_TYPEMISMATCH, 0},
      {"required marked missing", u"Add", [](Args& a) { a.Missing().I4(1); }, DISP_E_PARAMNOTOPTIONAL, 1},
  };
  for (const Row& r : rows) {
    Args a;
    r.build(a);
    EXPECT_EQ(Call(r.member, a), r.hr) << r.what;
    EXPECT_EQ(argError_, r.argError) << r.what;
    // A failed call must leave no value behind.
    EXPECT_EQ(result_.vt, VT_EMPTY) << r.what;
  }
}

TEST_F(InvokeTest, RefusesWhatItDoesNotServe) {
  Args a;
  a.I4(1).I4(2);
  DISPID named = 0;
  // Params is called once, so the edits made through p last for the rest of the test.
  DISPPARAMS* p = a.Params();
  p->rgdispidNamedArgs = &named;
  p->cNamedArgs = 1;
  EXPECT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, p, &result_, nullptr, nullptr), DISP_E_NONAMEDARGS);
  // The pointer to the named ids stays set; with a count of 0 it must be ignored.
  p->cNamedArgs = 0;
  EXPECT_EQ(object_->Invoke(77, IID_NULL, 0, DISPATCH_METHOD, p, &result_, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, p, &result_, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, &result_, nullptr, nullptr), E_INVALIDARG);
  // This claims two arguments but has no array to hold them.
  DISPPARAMS broken = {nullptr, nullptr, 2, 0};
  EXPECT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &broken, &result_, nullptr, nullptr), E_INVALIDARG);
  ITypeInfo* info;
  object_->GetTypeInfo(0, 0, &info);
  // Called on the type information itself, Invoke also needs an object to work on, and null is
  // refused.
  EXPECT_EQ(info->Invoke(nullptr, 1, DISPATCH_METHOD, p, &result_, nullptr, nullptr), E_INVALIDARG);
  info->Release();
  // Method and property-get together, as some hosts send them, still call the method.
  ASSERT_EQ(object_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, p, &result_, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result_.lVal, 3);
}

TEST_F(InvokeTest, FailingMethodComesBackAsAnException) {
  Args a;
  a.I4(static_cast<LONG>(E_ACCESSDENIED));
  EXCEPINFO info;
  EXPECT_EQ(object_->Invoke(Id(u"Fail"), IID_NULL, 0, DISPATCH_METHOD, a.Params(), nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_ACCESSDENIED);
  // Without a record to fill, the method's own code is returned instead of DISP_E_EXCEPTION.
  EXPECT_EQ(object_->Invoke(Id(u"Fail"), IID_NULL, 0, DISPATCH_METHOD, a.Params(), nullptr, nullptr, nullptr),
            E_ACCESSDENIED);
}

// The exception record holds the method's failure and nothing else: what the caller's
// record held before is gone, and no text is made up for it.
TEST_F(InvokeTest, ExceptionRecordHoldsTheFailureAlone) {
  // DISP_E_OVERFLOW is also an answer Invoke gives for a bad argument. Coming from the method, it
  // must still be wrapped as an exception.
  for (HRESULT code : {E_FAIL, E_OUTOFMEMORY, DISP_E_OVERFLOW, static_cast<HRESULT>(0x80041234)}) {
    SCOPED_TRACE(code);
    Args a;
    a.I4(static_cast<LONG>(code));
    EXCEPINFO info;
    // The fill makes a field that Invoke leaves unwritten show up as a non-zero number or a
    // non-null pointer.
    std::memset(&info, 0xCD, sizeof info);
    UINT argError = 99;
    EXPECT_EQ(object_->Invoke(Id(u"Fail"), IID_NULL, 0, DISPATCH_METHOD, a.Params(), &result_, &info, &argError),
              DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, code);
    EXPECT_EQ(info.wCode, 0);
    EXPECT_EQ(info.bstrSource, nullptr);
    EXPECT_EQ(info.bstrDescription, nullptr);
    EXPECT_EQ(info.bstrHelpFile, nullptr);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_EQ(info.pfnDeferredFillIn, nullptr);
    EXPECT_EQ(argError, 99u) << "no argument was at fault";
    EXPECT_EQ(result_.vt, VT_EMPTY);
  }
}

TEST_F(InvokeTest, ResultIsFreedWhenTheCallerWantsNone) {
  Args a;
  a.Str(u"left").Str(u"right");
  // The method's string has no place to go, so Invoke has to free it. The check sees just the
  // status; a leak would show under a leak checker.
  EXPECT_EQ(object_->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, a.Params(), nullptr, nullptr, nullptr), S_OK);
}

// A slot number that left out the inherited methods would land on another method and miss 42.
TEST_F(InvokeTest, DerivedInterfaceReachesItsOwnSlot) {
  Args a;
  a.I4(21);
  ASSERT_EQ(Call(u"Twice", a), S_OK);
  EXPECT_EQ(result_.lVal, 42);
}

}  // namespace
