// The object through IDispatch, as a script host reaches it: names to dispatch identifiers,
// then Invoke with variants, and the interfaces the object answers.
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ComponentSupport.h"

using namespace component_test;

namespace {

// Exercises the component's object late-bound, with one IDispatch pointer held by the fixture, and
// measures the answers against the object's own virtual table, its type information or the
// platform's enumerations. A call by name runs from Call through Id to CallId, which turns the
// arguments round, invokes and clears what was passed by value; TextResult and ListResult unpack
// what comes back. Tests that need other flags, an EXCEPINFO or named arguments build their
// DISPPARAMS themselves. The object keeps its locale and calendar between calls, so tests whose
// expectations depend on the locale set it first, and later steps in the same test rely on it.
constexpr LCID kEnglish = 1033, kGerman = 1031, kJapanese = 1041;

// The variant owns the new BSTR: CallId clears it when it is passed there, and elsewhere the
// caller must. A null pointer gives a VT_BSTR with a null string, which is how the tests pass an
// absent text.
VARIANT Text(const WCHAR* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = text ? SysAllocString(text) : nullptr;
  return v;
}

VARIANT Long(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Only borrows the target, which must outlive the call. The VT_BYREF bit is also what keeps CallId
// from clearing it, so the test can read the variable afterwards.
VARIANT RefVariant(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}

// The callee stores a BSTR in the target, and the test that owns the target frees it.
VARIANT RefText(BSTR* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BSTR;
  v.pbstrVal = target;
  return v;
}

class SubstitutionDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local reference goes when SetUp returns; the one that QueryInterface puts into dispatch_
    // keeps the object alive for the test. A fatal failure here keeps the test body from running.
    Ptr<ISubstitution> object = CreateByProgId();
    ASSERT_TRUE(object);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch_.out()), S_OK);
  }

  // A failed lookup is recorded but does not stop the test; the caller goes on with whatever
  // identifier it has. The cast is needed because GetIDsOfNames takes non-const strings, although
  // they are input only.
  DISPID Id(const WCHAR* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, names, 1, kEnglish, &id), S_OK) << Utf8(name);
    return id;
  }

  // Arguments in their natural order; Invoke receives them last first. The arguments are
  // cleared afterwards, the result is the caller's.
  HRESULT Call(const WCHAR* name, std::vector<VARIANT> args, VARIANT* result = nullptr, UINT* argError = nullptr) {
    return CallId(Id(name), std::move(args), result, argError);
  }
  // Taking the number directly lets a test invoke an identifier that no name maps to, such as 99.
  HRESULT CallId(DISPID id, std::vector<VARIANT> args, VARIANT* result = nullptr, UINT* argError = nullptr) {
    // The copy is shallow: both vectors refer to the same BSTRs, so only one of them may be
    // cleared. With {".", ","} the comma lands in rgvarg[0] and the point in rgvarg[1], which is
    // why an argError of 0 means the last argument as written.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT ignored = 0;
    // No EXCEPINFO is passed, so a refused call returns its own dispatch error here and not
    // DISP_E_EXCEPTION. Tests that want the exception record call Invoke directly.
    HRESULT hr = dispatch_->Invoke(id, IID_NULL, kEnglish, DISPATCH_METHOD, &params, result, nullptr,
                                   argError ? argError : &ignored);
    // By-reference entries point at variables the test still has to read or free, so they are
    // skipped.
    for (VARIANT& v : reversed)
      if (!(v.vt & VT_BYREF)) VariantClear(&v);
    return hr;
  }
  std::basic_string<WCHAR> TextResult(const WCHAR* name, std::vector<VARIANT> args) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(Call(name, std::move(args), &result), S_OK) << Utf8(name);
    EXPECT_EQ(result.vt, VT_BSTR) << Utf8(name);
    std::basic_string<WCHAR> text =
        result.vt == VT_BSTR && result.bstrVal ? std::basic_string<WCHAR>(result.bstrVal) : OLESTR("<none>");
    VariantClear(&result);
    return text;
  }
  // Passes the list variable by reference as a script does; TakeScriptList then takes the entries
  // and clears the variable, so nothing is left to free.
  std::vector<std::basic_string<WCHAR>> ListResult(const WCHAR* name) {
    VARIANT list;
    VariantInit(&list);
    EXPECT_EQ(Call(name, {RefVariant(&list)}), S_OK) << Utf8(name);
    return TakeScriptList(&list);
  }

  Ptr<IDispatch> dispatch_;
};

TEST_F(SubstitutionDispatch, InterfacesOfTheObject) {
  Ptr<IUnknown> unknown;
  Ptr<ISubstitution> dual;
  Ptr<ISupportErrorInfo> errorInfo;
  ASSERT_EQ(dispatch_->QueryInterface(IID_IUnknown, unknown.out()), S_OK);
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISubstitution, dual.out()), S_OK);
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISupportErrorInfo, errorInfo.out()), S_OK);
  // Comparing raw addresses shows that IUnknown, ISubstitution and IDispatch are one pointer on
  // this object, while ISupportErrorInfo sits at another address. Code that casts between the
  // first three depends on that layout.
  EXPECT_EQ(static_cast<void*>(unknown.get()), static_cast<void*>(dispatch_.get()));
  EXPECT_EQ(static_cast<void*>(dual.get()), static_cast<void*>(dispatch_.get()));
  EXPECT_NE(static_cast<void*>(errorInfo.get()), static_cast<void*>(dispatch_.get()));
  // The second interface reaches the same object.
  Ptr<IDispatch> back;
  ASSERT_EQ(errorInfo->QueryInterface(IID_IDispatch, back.out()), S_OK);
  EXPECT_EQ(back.get(), dispatch_.get());

  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_ISubstitution), S_OK);
  // Support is claimed for the exact interface only: IDispatch gets S_FALSE although it belongs to
  // the same object.
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);

  // Starting from a non-null value proves that a refused QueryInterface writes null to its out
  // pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(dispatch_->QueryInterface(IID_ITypeInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

TEST_F(SubstitutionDispatch, TypeInformationIsLoadedOnceAndShared) {
  UINT count = 0;
  EXPECT_EQ(dispatch_->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(dispatch_->GetTypeInfoCount(nullptr), E_POINTER);
  EXPECT_EQ(dispatch_->GetTypeInfo(0, kEnglish, nullptr), E_POINTER);

  Ptr<ITypeInfo> first, second;
  ASSERT_EQ(dispatch_->GetTypeInfo(0, kEnglish, first.typed_out()), S_OK);
  Ptr<ISubstitution> other = CreateByProgId();
  Ptr<IDispatch> otherDispatch;
  ASSERT_EQ(other->QueryInterface(IID_IDispatch, otherDispatch.out()), S_OK);
  // Index 5 and another locale still succeed and, as checked next, give the same pointer, so
  // neither argument selects a different description.
  ASSERT_EQ(otherDispatch->GetTypeInfo(5, kGerman, second.typed_out()), S_OK);
  EXPECT_EQ(first.get(), second.get());
  TYPEATTR* attr = nullptr;
  // The attribute block belongs to the type information and must go back through ReleaseTypeAttr
  // on the same pointer.
  ASSERT_EQ(first->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_ISubstitution));
  first->ReleaseTypeAttr(attr);
}

TEST_F(SubstitutionDispatch, NamesMapToTheirDispatchIdentifiers) {
  const WCHAR* names[] = {OLESTR("GetDateSample"),    OLESTR("GetTimeSample"),    OLESTR("GetNumberSample"),
                          OLESTR("SetTargetLocale"),  OLESTR("GetShortDateList"), OLESTR("GetLongDateList"),
                          OLESTR("GetTimeStyleList"), OLESTR("SetCalendar"),      OLESTR("GetCalendarNames")};
  // The order of the array is the contract: the identifiers run from 1 to 9 in that order, so
  // SetCalendar at index 7 must be 8. Callers bound early carry these numbers, so a renumbering
  // would break them.
  for (DISPID i = 0; i < 9; ++i) EXPECT_EQ(Id(names[i]), i + 1) << Utf8(names[i]);

  // A name the cache does not hold exactly goes to the type information, which decides.
  Ptr<ITypeInfo> info;
  ASSERT_EQ(dispatch_->GetTypeInfo(0, kEnglish, info.typed_out()), S_OK);
  for (const WCHAR* variant :
       {OLESTR("getdatesample"), OLESTR("GETCALENDARNAMES"), OLESTR("NoSuchMethod"), OLESTR("")}) {
    LPOLESTR one[] = {const_cast<LPOLESTR>(variant)};
    // The object must return the same HRESULT as the type information for each spelling.
    // Identifiers are compared only after a success, because their value after a failure is not
    // part of the check.
    DISPID viaObject = 7777, viaInfo = 7777;
    HRESULT objectResult = dispatch_->GetIDsOfNames(IID_NULL, one, 1, kEnglish, &viaObject);
    HRESULT infoResult = info->GetIDsOfNames(one, 1, &viaInfo);
    EXPECT_EQ(objectResult, infoResult) << Utf8(variant);
    if (SUCCEEDED(infoResult)) {
      EXPECT_EQ(viaObject, viaInfo) << Utf8(variant);
    }
  }
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(OLESTR("NoSuchMethod"))};
  DISPID id = 0;
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, unknown, 1, kEnglish, &id), DISP_E_UNKNOWNNAME);

  // The first failure ends the lookup.
  LPOLESTR two[] = {const_cast<LPOLESTR>(OLESTR("SetCalendar")), const_cast<LPOLESTR>(OLESTR("NoSuchMethod"))};
  DISPID ids[2] = {0, 0};
  EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, two, 2, kEnglish, ids), DISP_E_UNKNOWNNAME);
  // The name resolved before the failure keeps its identifier even though the call as a whole
  // fails.
  EXPECT_EQ(ids[0], 8);
}

TEST_F(SubstitutionDispatch, EveryMethodByName) {
  // The locale set here stays in force for the steps below, until it is changed to German near the
  // end.
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kJapanese)}), S_OK);
  EXPECT_EQ(ListResult(OLESTR("GetShortDateList")), Enumerated(kJapanese, ListKind::ShortDate));
  EXPECT_EQ(ListResult(OLESTR("GetLongDateList")), Enumerated(kJapanese, ListKind::LongDate));
  EXPECT_EQ(ListResult(OLESTR("GetTimeStyleList")), Enumerated(kJapanese, ListKind::Time));

  // The year is read before the sample, so a run across New Year can read one year and render the
  // next; year + 1 is accepted for that case.
  const int year = CurrentYear();
  const std::basic_string<WCHAR> sample = TextResult(OLESTR("GetDateSample"), {Text(OLESTR("yyyy"))});
  EXPECT_TRUE(sample == U16(std::to_string(year)) || sample == U16(std::to_string(year + 1))) << Utf8(sample);
  // Only the quoted literal and the blank after it are compared, because the day-half marker that
  // follows depends on the time and the locale.
  EXPECT_EQ(TextResult(OLESTR("GetTimeSample"), {Text(OLESTR("'at' tt"))}).substr(0, 3), OLESTR("at "));
  // The first argument separates the groups and the second the decimals: "." and "," give
  // 1.234.567,89. Swapped arguments would show up at once.
  EXPECT_EQ(TextResult(OLESTR("GetNumberSample"), {Text(OLESTR(".")), Text(OLESTR(","))}), OLESTR("1.234.567,89"));

  // Rendered before SetCalendar, so that the same picture has an earlier result to differ from
  // once the alternative calendar is on.
  const std::basic_string<WCHAR> plain = TextResult(OLESTR("GetDateSample"), {Text(OLESTR("gg"))});
  EXPECT_EQ(Call(OLESTR("SetCalendar"), {Long(1)}), S_OK);
  // Wine renders no Japanese era.
  if (!test_platform::kOnWindows) {
    EXPECT_NE(TextResult(OLESTR("GetDateSample"), {Text(OLESTR("gg"))}), plain);
  }

  // Both start as null, so the assertions below show that the call filled them; the strings then
  // belong to the test.
  BSTR first = nullptr, second = nullptr;
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {RefText(&first), RefText(&second)}), S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(std::basic_string<WCHAR>(first), OLESTR(""));
  EXPECT_NE(std::basic_string<WCHAR>(second), OLESTR(""));
  SysFreeString(first);
  SysFreeString(second);

  // An argument that converts is taken: the locale as text.
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Text(OLESTR("1031"))}), S_OK);
  // The German list proves that the text "1031" was converted and applied, not merely accepted.
  EXPECT_EQ(ListResult(OLESTR("GetShortDateList")), Enumerated(kGerman, ListKind::ShortDate));
}

// A script holds its variables as VARIANTs and passes them by reference: the lists reach it
// as arrays of VARIANTs, the calendar names as text in its own variables, and what those
// variables held before is released.
TEST_F(SubstitutionDispatch, ScriptVariablesReceiveTheListsAndTheCalendarNames) {
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kJapanese)}), S_OK);
  // The same object by its other interface, so it sees the locale set through IDispatch and can
  // supply the expected values.
  Ptr<ISubstitution> dual;
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISubstitution, dual.out()), S_OK);
  const struct {
    const WCHAR* name;
    ListKind kind;
  } lists[] = {{OLESTR("GetShortDateList"), ListKind::ShortDate},
               {OLESTR("GetLongDateList"), ListKind::LongDate},
               {OLESTR("GetTimeStyleList"), ListKind::Time}};
  for (const auto& list : lists) {
    // The variable starts with a BSTR that the object has to replace with the list.
    VARIANT variable = Text(OLESTR("held before"));
    // With the list delivered through the argument, the call has no result of its own: the 5 must
    // be gone and the variant empty.
    VARIANT result = Long(5);
    EXPECT_EQ(Call(list.name, {RefVariant(&variable)}, &result), S_OK) << Utf8(list.name);
    EXPECT_EQ(result.vt, VT_EMPTY);
    const std::vector<std::basic_string<WCHAR>> entries = TakeScriptList(&variable);
    EXPECT_FALSE(entries.empty()) << Utf8(list.name);
    // The virtual table keeps its array of BSTRs, with the same entries in the same order.
    EXPECT_EQ(entries, List(dual.get(), list.kind)) << Utf8(list.name);
  }

  Bstr expectedDefault, expectedAlternative;
  ASSERT_EQ(dual->GetCalendarNames(expectedDefault.out(), expectedAlternative.out()), S_OK);
  // Requires a locale with an alternative calendar; with two empty names the comparison below
  // would show little.
  ASSERT_NE(expectedAlternative.text(), OLESTR(""));
  // One variable holds a string and the other a number, so replacing the old value is tried both
  // with and without something to free.
  VARIANT first = Text(OLESTR("old")), second = Long(3);
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {RefVariant(&first), RefVariant(&second)}), S_OK);
  // The type is asserted before bstrVal is read, since another type would make that union member
  // meaningless.
  ASSERT_EQ(first.vt, VT_BSTR);
  ASSERT_EQ(second.vt, VT_BSTR);
  EXPECT_EQ(std::basic_string<WCHAR>(first.bstrVal), expectedDefault.text());
  EXPECT_EQ(std::basic_string<WCHAR>(second.bstrVal), expectedAlternative.text());
  VariantClear(&first);
  VariantClear(&second);

  // One variable and one BSTR reference, as a compiled caller may mix them.
  VARIANT variable;
  VariantInit(&variable);
  BSTR text = nullptr;
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {RefText(&text), RefVariant(&variable)}), S_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::basic_string<WCHAR>(text), expectedDefault.text());
  ASSERT_EQ(variable.vt, VT_BSTR);
  EXPECT_EQ(std::basic_string<WCHAR>(variable.bstrVal), expectedAlternative.text());
  SysFreeString(text);
  VariantClear(&variable);

  // A value where a reference belongs is refused, and the variable is left as it was.
  VariantInit(&variable);
  UINT argError = 99;
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {RefVariant(&variable), Long(1)}, nullptr, &argError),
            DISP_E_TYPEMISMATCH);
  // The wrong argument is the second as written, so after reversal it is rgvarg[0] and the
  // reported index is 0.
  EXPECT_EQ(argError, 0u);
  // The first reference was valid, yet it stays empty: a refusal of one argument must leave the
  // others unwritten.
  EXPECT_EQ(variable.vt, VT_EMPTY);
  // The names take two references or none at all, and a list takes one or none; the counts in
  // between or beyond are refused.
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {RefVariant(&variable)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(OLESTR("GetShortDateList"), {RefVariant(&variable), RefVariant(&variable)}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(variable.vt, VT_EMPTY);
}

// Called without their out-arguments, as engines that pass arguments by value call them,
// the lists and the calendar names are the call's result.
TEST_F(SubstitutionDispatch, WithoutArgumentsTheListsAndTheCalendarNamesAreTheResult) {
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kJapanese)}), S_OK);
  Ptr<ISubstitution> dual;
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISubstitution, dual.out()), S_OK);
  const struct {
    const WCHAR* name;
    ListKind kind;
  } lists[] = {{OLESTR("GetShortDateList"), ListKind::ShortDate},
               {OLESTR("GetLongDateList"), ListKind::LongDate},
               {OLESTR("GetTimeStyleList"), ListKind::Time}};
  for (const auto& list : lists) {
    // Script engines may combine the method and property-get flags when they want a value, so both
    // forms must deliver the list.
    for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
      VARIANT result = Long(5);
      // Built by hand because Call sends DISPATCH_METHOD alone.
      DISPPARAMS none = {nullptr, nullptr, 0, 0};
      EXPECT_EQ(dispatch_->Invoke(Id(list.name), IID_NULL, kEnglish, flags, &none, &result, nullptr, nullptr), S_OK);
      EXPECT_EQ(TakeScriptList(&result), List(dual.get(), list.kind)) << Utf8(list.name);
    }
    // Nowhere to put it: nothing is kept.
    EXPECT_EQ(Call(list.name, {}), S_OK);
  }

  Bstr expectedDefault, expectedAlternative;
  ASSERT_EQ(dual->GetCalendarNames(expectedDefault.out(), expectedAlternative.out()), S_OK);
  VARIANT names;
  VariantInit(&names);
  EXPECT_EQ(Call(OLESTR("GetCalendarNames"), {}, &names), S_OK);
  // As a result, the two names become a list of two entries, the default calendar first and the
  // alternative second.
  EXPECT_EQ(TakeScriptList(&names),
            (std::vector<std::basic_string<WCHAR>>{expectedDefault.text(), expectedAlternative.text()}));
  // The virtual table is as it was.
  VARIANT list;
  VariantInit(&list);
  ASSERT_EQ(dual->GetShortDateList(&list), S_OK);
  // TakeList insists on an array of BSTRs, so this fails if the array of VARIANTs made for scripts
  // ever reached the virtual table.
  EXPECT_EQ(TakeList(&list), Enumerated(kJapanese, ListKind::ShortDate));
}

std::basic_string<WCHAR> Described(const EXCEPINFO& info) {
  return info.bstrDescription ? std::basic_string<WCHAR>(info.bstrDescription) : OLESTR("<none>");
}

bool Holds(const std::basic_string<WCHAR>& text, const char* part) { return text.find(U16(part)) != text.npos; }

// A call refused for its arguments comes back as an exception from "Substitutions" whose
// description names the method, the parameter and what it takes; without an EXCEPINFO the
// caller gets the plain dispatch error, and the thread's error information holds the same.
TEST_F(SubstitutionDispatch, RefusedArgumentsAreExplained) {
  // An omitted argument travels in automation as VT_ERROR with DISP_E_PARAMNOTFOUND; the object
  // must report it as missing and not as a number.
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  // Shared by reference among several cases and checked once after the loop, so a write by any of
  // them is noticed.
  VARIANT variable;
  VariantInit(&variable);
  // The argument variants own their strings until the loop clears them. The codes are a list
  // because a refusal, such as that of a missing argument, may come back under more than one
  // dispatch error.
  struct Case {
    const WCHAR* method;
    std::vector<VARIANT> args;
    std::vector<HRESULT> codes;  // what the refusal may be
    std::vector<const char*> words;
  };
  std::vector<Case> cases;
  cases.push_back({OLESTR("SetTargetLocale"),
                   {Text(OLESTR("German"))},
                   {DISP_E_TYPEMISMATCH},
                   {"SetTargetLocale", "parameter locale", "locale identifier", "given text"}});
  cases.push_back({OLESTR("SetCalendar"),
                   {Text(OLESTR("alt"))},
                   {DISP_E_TYPEMISMATCH},
                   {"SetCalendar", "parameter Calendar", "alternative calendar"}});
  cases.push_back({OLESTR("GetNumberSample"),
                   {missing, Text(OLESTR("."))},
                   {DISP_E_PARAMNOTOPTIONAL, DISP_E_TYPEMISMATCH, DISP_E_PARAMNOTFOUND},
                   {"GetNumberSample", "parameter digit", "grouping separator", "missing"}});
  cases.push_back(
      {OLESTR("GetDateSample"), {}, {DISP_E_BADPARAMCOUNT}, {"GetDateSample", "number of arguments", "picture"}});
  cases.push_back({OLESTR("GetDateSample"),
                   {Text(OLESTR("yyyy")), Text(OLESTR("extra"))},
                   {DISP_E_BADPARAMCOUNT},
                   {"GetDateSample", "number of arguments"}});
  cases.push_back({OLESTR("GetShortDateList"),
                   {RefVariant(&variable), RefVariant(&variable)},
                   {DISP_E_BADPARAMCOUNT},
                   {"GetShortDateList", "no argument and returns the list"}});
  cases.push_back({OLESTR("GetLongDateList"),
                   {Long(1)},
                   {DISP_E_TYPEMISMATCH},
                   {"GetLongDateList", "parameter varLong", "a variable", "given a number"}});
  cases.push_back({OLESTR("GetCalendarNames"),
                   {RefVariant(&variable), Long(1)},
                   {DISP_E_TYPEMISMATCH},
                   {"GetCalendarNames", "parameter bstrAlternative"}});
  for (Case& c : cases) {
    SCOPED_TRACE(Utf8(c.method));
    const DISPID id = Id(c.method);
    // A shallow copy that serves both calls of the case, so it may be cleared only after the
    // second one.
    std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info;
    // Zeroed so that a field the call leaves alone reads as null and can still be passed to
    // SysFreeString.
    std::memset(&info, 0, sizeof info);
    VARIANT result;
    VariantInit(&result);
    // With an EXCEPINFO given, the return value says only that there was an exception; the real
    // code is in info.scode.
    ASSERT_EQ(dispatch_->Invoke(id, IID_NULL, kEnglish, DISPATCH_METHOD, &params, &result, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), info.scode), c.codes.end()) << std::hex << info.scode;
    ASSERT_NE(info.bstrSource, nullptr);
    EXPECT_EQ(std::basic_string<WCHAR>(info.bstrSource), OLESTR("Substitutions"));
    const std::basic_string<WCHAR> description = Described(info);
    for (const char* word : c.words) EXPECT_TRUE(Holds(description, word)) << word << " in " << Utf8(description);
    // The strings in the record belong to the caller once Invoke returns.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    EXPECT_EQ(result.vt, VT_EMPTY);

    // The same call without an EXCEPINFO.
    const HRESULT plain =
        dispatch_->Invoke(id, IID_NULL, kEnglish, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Without a record the code itself is the return value, drawn from the same set as info.scode
    // above.
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), plain), c.codes.end()) << std::hex << plain;
    IErrorInfo* left = nullptr;
    // GetErrorInfo takes the error object off the thread and passes on its reference. The next
    // case therefore starts with none and cannot pass on this one's text.
    ASSERT_EQ(GetErrorInfo(0, &left), S_OK);
    BSTR text = nullptr;
    EXPECT_EQ(left->GetDescription(&text), S_OK);
    EXPECT_EQ(std::basic_string<WCHAR>(text), description);
    SysFreeString(text);
    left->Release();
    for (VARIANT& v : reversed)
      if (!(v.vt & VT_BYREF)) VariantClear(&v);
  }
  EXPECT_EQ(variable.vt, VT_EMPTY);
}

// Through the virtual table the object answers ISupportErrorInfo for ISubstitution, and a
// failing method leaves its explanation for the calling thread.
TEST_F(SubstitutionDispatch, VirtualTableFailuresLeaveErrorInformation) {
  Ptr<ISubstitution> dual;
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISubstitution, dual.out()), S_OK);
  Ptr<ISupportErrorInfo> support;
  ASSERT_EQ(dual->QueryInterface(IID_ISupportErrorInfo, support.out()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ISubstitution), S_OK);
  using Failing = HRESULT (*)(ISubstitution*);
  // Lambdas that capture nothing convert to plain function pointers, so calls with different
  // signatures fit into one table. In the first case the picture is null too, but the description
  // must name the result pointer.
  const struct {
    Failing call;
    std::vector<const char*> words;
  } cases[] = {
      {[](ISubstitution* o) { return o->GetDateSample(nullptr, nullptr); },
       {"GetDateSample", "parameter bstrResult", "null pointer", "receives the sample"}},
      {[](ISubstitution* o) { return o->GetNumberSample(nullptr, nullptr, nullptr); },
       {"GetNumberSample", "null pointer"}},
      {[](ISubstitution* o) { return o->GetTimeStyleList(nullptr); }, {"GetTimeStyleList", "parameter varTime"}},
      {[](ISubstitution* o) {
         // A valid target for the first name leaves the second pointer as the only null one, so
         // the description has to name bstrAlternative.
         BSTR name = nullptr;
         return o->GetCalendarNames(&name, nullptr);
       },
       {"GetCalendarNames", "parameter bstrAlternative"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.call(dual.get()), E_POINTER);
    IErrorInfo* left = nullptr;
    // Fetching the error information also clears it, so each case must leave an explanation of its
    // own.
    ASSERT_EQ(GetErrorInfo(0, &left), S_OK);
    BSTR source = nullptr, text = nullptr;
    GUID guid = GUID_NULL;
    EXPECT_EQ(left->GetSource(&source), S_OK);
    EXPECT_EQ(left->GetDescription(&text), S_OK);
    EXPECT_EQ(left->GetGUID(&guid), S_OK);
    left->Release();
    // The error record also names the interface whose method failed.
    EXPECT_TRUE(IsEqualGUID(guid, IID_ISubstitution));
    EXPECT_EQ(std::basic_string<WCHAR>(source), OLESTR("Substitutions"));
    for (const char* word : c.words) EXPECT_TRUE(Holds(text, word)) << word << " in " << Utf8(text);
    SysFreeString(source);
    SysFreeString(text);
  }
}

// A date or time sample through Invoke gives what the virtual table gives, whatever the flags
// that include a method call and wherever the result goes; text that is no BSTR is converted.
TEST_F(SubstitutionDispatch, SamplesThroughInvokeAsThroughTheVirtualTable) {
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kEnglish)}), S_OK);
  Ptr<ISubstitution> dual;
  ASSERT_EQ(dispatch_->QueryInterface(IID_ISubstitution, dual.out()), S_OK);
  // The member pointer calls the method through the virtual table, which gives the text that each
  // Invoke below must match.
  struct Case {
    const OLECHAR* method;
    const OLECHAR* picture;  // nothing that changes between two calls a moment apart
    HRESULT (STDMETHODCALLTYPE ISubstitution::*direct)(BSTR, BSTR*);
  } cases[] = {{OLESTR("GetDateSample"), OLESTR("yyyy MMMM dddd"), &ISubstitution::GetDateSample},
               {OLESTR("GetTimeSample"), OLESTR("tt '[' t ']'"), &ISubstitution::GetTimeSample}};
  for (const Case& c : cases) {
    BSTR picture = SysAllocString(c.picture);
    BSTR direct = nullptr;
    ASSERT_EQ((dual.get()->*c.direct)(picture, &direct), S_OK);
    const std::basic_string<WCHAR> expected(direct);
    SysFreeString(direct);
    // Two sets of flags with and without a result variant make four runs for each method.
    for (WORD flags : {WORD(DISPATCH_METHOD), WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET)}) {
      for (bool b_Result : {true, false}) {
        SCOPED_TRACE(testing::Message() << flags << " / " << b_Result);
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        // Borrowed, not owned: the same BSTR serves all four runs and is freed after them, so the
        // argument must not be cleared.
        argument.bstrVal = picture;
        DISPPARAMS params = {&argument, nullptr, 1, 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception;
        UINT argError = 99;
        ASSERT_EQ(dispatch_->Invoke(Id(c.method), IID_NULL, kEnglish, flags, &params, b_Result ? &result : nullptr,
                                    &exception, &argError),
                  S_OK);
        // A call that succeeds leaves argError alone, so the starting 99 is still there.
        EXPECT_EQ(argError, 99u);
        if (b_Result) {
          ASSERT_EQ(result.vt, VT_BSTR);
          EXPECT_EQ(std::basic_string<WCHAR>(result.bstrVal), expected);
          VariantClear(&result);
        }
      }
    }
    SysFreeString(picture);
    // A number takes the type information's way, converted to text.
    EXPECT_EQ(TextResult(c.method, {Long(7)}), OLESTR("7"));
    EXPECT_EQ(Call(c.method, {Text(OLESTR("yyyy"))}, nullptr), S_OK);
  }
}

TEST_F(SubstitutionDispatch, NullAndEmptyArgumentsReadAsEmptyText) {
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kEnglish)}), S_OK);
  EXPECT_EQ(TextResult(OLESTR("GetDateSample"), {Text(nullptr)}), OLESTR(""));
  // Empty separators leave the bare digits: 1234567, where "." and "," gave 1.234.567,89. The
  // decimals go too.
  EXPECT_EQ(TextResult(OLESTR("GetNumberSample"), {Text(nullptr), Text(nullptr)}), OLESTR("1234567"));
  EXPECT_EQ(TextResult(OLESTR("GetTimeSample"), {Text(OLESTR(""))}), OLESTR(""));
}

TEST_F(SubstitutionDispatch, WrongArgumentsAreRefusedWithTheirDispatchErrors) {
  // A known starting point: the last check of this test compares the lists with German to see that
  // no refused call changed the locale.
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kGerman)}), S_OK);
  VARIANT result;
  VariantInit(&result);
  UINT argError = 99;
  // Text is converted where it can be, as "1031" is elsewhere, but "German" is no number and so is
  // a type mismatch.
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Text(OLESTR("German"))}, nullptr, &argError), DISP_E_TYPEMISMATCH);
  // Wine's ITypeInfo::Invoke names no argument for a mismatch.
  if (!test_platform::kOnWindows) {
    EXPECT_EQ(argError, 0u);
  }
  argError = 99;
  EXPECT_EQ(Call(OLESTR("GetNumberSample"), {Text(OLESTR(",")), Long(5)}, &result, &argError), S_OK)
      << "a number converts to text";
  // Clearing also sets the variant back to VT_EMPTY, which the check after the wrong argument
  // counts relies on.
  VariantClear(&result);

  EXPECT_EQ(Call(OLESTR("GetDateSample"), {}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(OLESTR("GetDateSample"), {Text(OLESTR("yyyy")), Text(OLESTR("x")), Text(OLESTR("y"))}, &result),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(OLESTR("SetCalendar"), {}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(OLESTR("GetNumberSample"), {Text(OLESTR(","))}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(result.vt, VT_EMPTY);

  // An out parameter must be a reference.
  argError = 99;
  EXPECT_EQ(Call(OLESTR("GetShortDateList"), {Long(1)}, nullptr, &argError), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 0u);

  EXPECT_EQ(CallId(99, {Long(1)}), DISP_E_MEMBERNOTFOUND);
  // Null parameters only have to fail; which error comes back is left open.
  EXPECT_TRUE(FAILED(dispatch_->Invoke(Id(OLESTR("SetTargetLocale")), IID_NULL, kEnglish, DISPATCH_METHOD, nullptr,
                                       nullptr, nullptr, nullptr)));
  // This platform's ITypeInfo::Invoke takes no named arguments; Windows' names parameters by
  // position (DISPID 0 is the locale), so there the call sets the locale.
  VARIANT locale = Long(kJapanese);
  // One value, one name and both counts at 1 make the argument a named one, with identifier 0.
  DISPID named = 0;
  DISPPARAMS withName = {&locale, &named, 1, 1};
  const HRESULT byName = dispatch_->Invoke(Id(OLESTR("SetTargetLocale")), IID_NULL, kEnglish, DISPATCH_METHOD,
                                           &withName, nullptr, nullptr, nullptr);
  if (test_platform::kOnWindows) {
    EXPECT_EQ(byName, S_OK);
    // The named call has just set Japanese on this platform, so German is restored; otherwise the
    // final list comparison would fail.
    EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kGerman)}), S_OK);
  } else {
    EXPECT_EQ(byName, DISP_E_NONAMEDARGS);
  }
  // The object's own Invoke takes no named arguments for the methods it carries out.
  VARIANT list;
  VariantInit(&list);
  VARIANT reference = RefVariant(&list);
  DISPPARAMS listByName = {&reference, &named, 1, 1};
  EXPECT_EQ(dispatch_->Invoke(Id(OLESTR("GetShortDateList")), IID_NULL, kEnglish, DISPATCH_METHOD, &listByName, nullptr,
                              nullptr, nullptr),
            DISP_E_NONAMEDARGS);
  // Unlike the locale call, this refusal is the same on both platforms, and the variable behind
  // the reference stays empty.
  EXPECT_EQ(list.vt, VT_EMPTY);

  // Nothing of the failed calls reached the object: the lists are still German.
  EXPECT_EQ(ListResult(OLESTR("GetShortDateList")), Enumerated(kGerman, ListKind::ShortDate));
}

// A method that fails comes back from Invoke as an exception whose record holds the failure
// and nothing else, both from the methods the object carries out itself (the lists) and from
// those the type information calls (a sample); the script's variable is left alone.
TEST_F(SubstitutionDispatch, FailingMethodsComeBackAsExceptionsWithTheirRecord) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  EXPECT_EQ(Call(OLESTR("SetTargetLocale"), {Long(kJapanese)}), S_OK);
  for (const WCHAR* method : {OLESTR("GetLongDateList"), OLESTR("GetDateSample")}) {
    SCOPED_TRACE(Utf8(method));
    // The fourth letter tells the two methods apart: L in GetLongDateList, D in GetDateSample. It
    // decides whether the value comes back through the argument or as the result.
    const bool list = method[3] == u'L';
    // Looked up before any heap failure is switched on, so only Invoke itself is put to the test.
    const DISPID id = Id(method);
    int failures = 0;
    LONG successes = 0;
    // Each pass gives PlatformSetHeapFailure a number one higher, from 0 upwards, until a call
    // returns S_OK. The bound keeps a call that never succeeds from looping for ever.
    for (; successes < 1000; ++successes) {
      VARIANT variable, result;
      VariantInit(&variable);
      VariantInit(&result);
      VARIANT argument = list ? RefVariant(&variable) : Text(OLESTR("dddd d MMMM yyyy"));
      DISPPARAMS params = {&argument, nullptr, 1, 0};
      EXCEPINFO info;
      // Filled with a non-zero pattern, so the null and zero fields expected below can only have
      // been written by the call.
      std::memset(&info, 0xCD, sizeof info);
      // Switched on only after the test has built its own strings and off straight after Invoke,
      // so that neither the setup nor the checks run into the failure.
      PlatformSetHeapFailure(successes);
      const HRESULT hr =
          dispatch_->Invoke(id, IID_NULL, kEnglish, DISPATCH_METHOD, &params, list ? nullptr : &result, &info, nullptr);
      PlatformSetHeapFailure(-1);
      // The sample's picture is owned by the argument and freed on every pass; the list's argument
      // is only a reference to variable.
      if (!list) VariantClear(&argument);
      if (hr == S_OK) {
        // A list arrives in the script's variable as an array of VARIANTs, a sample in the result
        // as a BSTR. The variant not used is empty, so clearing both is harmless.
        EXPECT_EQ(list ? variable.vt : result.vt, list ? VT_ARRAY | VT_VARIANT : VT_BSTR);
        VariantClear(&variable);
        VariantClear(&result);
        break;
      }
      ++failures;
      ASSERT_EQ(hr, DISP_E_EXCEPTION) << successes;
      EXPECT_EQ(info.scode, E_OUTOFMEMORY);
      EXPECT_EQ(info.wCode, 0);
      // Here the record carries no texts, unlike that of a refused argument: source, description
      // and help file must be null and only scode tells the failure.
      EXPECT_EQ(info.bstrSource, nullptr);
      EXPECT_EQ(info.bstrDescription, nullptr);
      EXPECT_EQ(info.bstrHelpFile, nullptr);
      EXPECT_EQ(info.dwHelpContext, 0u);
      EXPECT_EQ(info.pfnDeferredFillIn, nullptr);
      EXPECT_EQ(variable.vt, VT_EMPTY);
      EXPECT_EQ(result.vt, VT_EMPTY);
    }
    // At least one failure shows that the switch took effect, and fewer than 1000 passes that the
    // loop ended with a successful call and not at its bound.
    EXPECT_GT(failures, 0);
    EXPECT_LT(successes, 1000);
  }
}

}  // namespace
