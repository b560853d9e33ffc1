// The thread's error information: made by CreateErrorInfo, left by SetErrorInfo and taken
// once by GetErrorInfo, on each thread apart.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform.h"

namespace {

// Takes ownership: copies the text, then frees the BSTR, so a check can compare by value. Null
// becomes "<null>", which keeps it apart from an empty string.
std::u16string Take(BSTR text) {
  std::u16string value = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return value;
}

// Returns an object with one reference, which the caller must release. The help file is left unset
// on purpose of the checks on it.
IErrorInfo* Made(const char16_t* source, const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(CreateErrorInfo(&create), S_OK);
  // The setters take a non-const pointer although these texts are literals, so they must not write
  // through it.
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(source)), S_OK);
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(description)), S_OK);
  EXPECT_EQ(create->SetGUID(IID_IDispatch), S_OK);
  EXPECT_EQ(create->SetHelpContext(7), S_OK);
  IErrorInfo* info = nullptr;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
  // QueryInterface added a reference for info, so the object outlives this release.
  create->Release();
  return info;
}

TEST(ErrorInfoTest, WhatIsSetIsTakenOnceWithItsTexts) {
  IErrorInfo* info = Made(u"Source", u"What went wrong");
  ASSERT_EQ(SetErrorInfo(0, info), S_OK);
  info->Release();  // the thread holds its own reference

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  ASSERT_NE(taken, nullptr);
  BSTR text = nullptr;
  ASSERT_EQ(taken->GetSource(&text), S_OK);
  EXPECT_EQ(Take(text), u"Source");
  ASSERT_EQ(taken->GetDescription(&text), S_OK);
  EXPECT_EQ(Take(text), u"What went wrong");
  // Made sets no help file: the call still succeeds and hands back null.
  ASSERT_EQ(taken->GetHelpFile(&text), S_OK);
  EXPECT_EQ(text, nullptr);
  GUID guid{};
  DWORD context = 0;
  EXPECT_EQ(taken->GetGUID(&guid), S_OK);
  EXPECT_TRUE(IsEqualGUID(guid, IID_IDispatch));
  EXPECT_EQ(taken->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 7u);
  ICreateErrorInfo* create = nullptr;
  EXPECT_EQ(taken->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(&create)), S_OK);
  create->Release();
  // Starting from a non-null value shows that the failed query itself clears the pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(taken->QueryInterface(IID_ITypeInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  taken->Release();

  // Taken means gone.
  IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
  // The first GetErrorInfo emptied the thread's slot, so this one reports S_FALSE and must also
  // overwrite the pointer, which began as 1.
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);
}

TEST(ErrorInfoTest, ReplacedClearedAndKeptPerThread) {
  IErrorInfo* first = Made(u"A", u"first");
  IErrorInfo* second = Made(u"B", u"second");
  ASSERT_EQ(SetErrorInfo(0, first), S_OK);
  ASSERT_EQ(SetErrorInfo(0, second), S_OK);
  // The test gives up its own references here; what the thread holds is now the second object.
  first->Release();
  second->Release();

  // Another thread sees none of it, and what it leaves ends with it.
  std::thread([] {
    IErrorInfo* none = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    // Nothing takes this object back before the thread ends. It must not reach the main thread's
    // slot, which still yields "second" after the join.
    IErrorInfo* left = Made(u"C", u"left behind");
    EXPECT_EQ(SetErrorInfo(0, left), S_OK);
    left->Release();
  }).join();

  IErrorInfo* taken = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
  BSTR text = nullptr;
  taken->GetDescription(&text);
  EXPECT_EQ(Take(text), u"second");
  taken->Release();

  IErrorInfo* third = Made(u"D", u"cleared");
  ASSERT_EQ(SetErrorInfo(0, third), S_OK);
  third->Release();
  // Null is a valid object here: it empties the slot, so the third error is gone without being
  // taken.
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);

  // The first argument is reserved and must be 0; null places for a result are refused as well.
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

}  // namespace
