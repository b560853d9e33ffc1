#include <gtest/gtest.h>

#include "Platform.h"

namespace {

SAFEARRAY* Vector(VARTYPE vt, ULONG n, LONG lower = 0) {
  SAFEARRAYBOUND bound = {n, lower};
  return SafeArrayCreate(vt, 1, &bound);
}

TEST(SafeArray, BstrVectorStoresAndHandsOutItsOwnCopies) {
  SAFEARRAY* a = Vector(VT_BSTR, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(a), sizeof(BSTR));
  VARTYPE vt;
  ASSERT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  EXPECT_TRUE(a->fFeatures & FADF_BSTR);

  for (LONG i = 0; i < 3; ++i) {
    BSTR item = SysAllocString(i == 0 ? u"zero" : i == 1 ? u"one" : u"two");
    ASSERT_EQ(SafeArrayPutElement(a, &i, item), S_OK);
    SysFreeString(item);  // the array keeps its own copy
  }
  LONG one = 1;
  BSTR replacement = SysAllocString(u"uno");
  ASSERT_EQ(SafeArrayPutElement(a, &one, replacement), S_OK);  // frees "one"
  SysFreeString(replacement);

  BSTR out = nullptr;
  ASSERT_EQ(SafeArrayGetElement(a, &one, &out), S_OK);
  EXPECT_EQ(std::u16string(out), u"uno");
  BSTR* data;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_NE(data[1], out);
  EXPECT_EQ(std::u16string(data[2]), u"two");
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  SysFreeString(out);

  LONG lower, upper;
  ASSERT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(SafeArrayGetLBound(a, 2, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a, 0, &upper), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, EmptyArrayHasBoundsZeroAndMinusOne) {
  SAFEARRAY* a = Vector(VT_BSTR, 0);
  ASSERT_NE(a, nullptr);
  LONG lower = 7, upper = 7, zero = 0;
  ASSERT_EQ(SafeArrayGetLBound(a, 1, &lower), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a, 1, &upper), S_OK);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, -1);
  BSTR out = nullptr;
  EXPECT_EQ(SafeArrayGetElement(a, &zero, &out), DISP_E_BADINDEX);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(SafeArrayPutElement(a, &zero, nullptr), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, IndexesOutsideTheBoundsAreRejected) {
  SAFEARRAY* a = Vector(VT_I4, 3, 5);
  LONG value = 42;
  for (LONG index : {4, 8, -1, 0x7FFFFFFF}) EXPECT_EQ(SafeArrayPutElement(a, &index, &value), DISP_E_BADINDEX) << index;
  LONG last = 7;
  ASSERT_EQ(SafeArrayPutElement(a, &last, &value), S_OK);
  LONG out = 0;
  ASSERT_EQ(SafeArrayGetElement(a, &last, &out), S_OK);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(SafeArrayPutElement(nullptr, &last, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayPutElement(a, nullptr, &value), E_INVALIDARG);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
  SAFEARRAY* a = Vector(VT_BSTR, 1);
  LONG zero = 0;
  BSTR item = SysAllocString(u"x");
  SafeArrayPutElement(a, &zero, item);
  SysFreeString(item);
  void* data;
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = a;
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(SafeArray, TwoDimensionsRunFirstIndexFastest) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // rows 1..2, columns 0..2
  SAFEARRAY* a = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 2u);
  LONG bound;
  SafeArrayGetLBound(a, 1, &bound);
  EXPECT_EQ(bound, 1);
  SafeArrayGetUBound(a, 2, &bound);
  EXPECT_EQ(bound, 2);
  for (LONG r = 1; r <= 2; ++r)
    for (LONG c = 0; c < 3; ++c) {
      LONG at[2] = {r, c}, value = r * 10 + c;
      ASSERT_EQ(SafeArrayPutElement(a, at, &value), S_OK);
    }
  LONG* data;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[1], 20);
  EXPECT_EQ(data[2], 11);
  EXPECT_EQ(data[5], 22);
  SafeArrayUnaccessData(a);
  LONG outside[2] = {3, 0};
  LONG value;
  EXPECT_EQ(SafeArrayGetElement(a, outside, &value), DISP_E_BADINDEX);
  SafeArrayDestroy(a);
}

TEST(SafeArray, VariantElementsAndCopiesAreDeep) {
  SAFEARRAY* a = Vector(VT_VARIANT, 2);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"inside");
  LONG zero = 0;
  ASSERT_EQ(SafeArrayPutElement(a, &zero, &v), S_OK);
  VariantClear(&v);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
  SafeArrayDestroy(a);
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(copy, &zero, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"inside");
  VariantClear(&out);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, RejectsTypesAndShapesItCannotHold) {
  SAFEARRAYBOUND bound = {1, 0};
  EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, nullptr), nullptr);
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  PlatformSetHeapFailure(1);
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &bound), nullptr);
  PlatformSetHeapFailure(-1);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

}  // namespace
