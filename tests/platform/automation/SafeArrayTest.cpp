/*
 * Checks SAFEARRAYs from creation to destruction: bounds and indexes, element sizes and memory
 * layout, locks, and who owns the strings, variants and interface references inside. Vector makes
 * the one-dimensional arrays. Putting and getting both copy, so a test still has to free its own
 * value after a put and what it received from a get. Counted makes ownership visible as a
 * reference count, and the block from SafeArrayAccessData shows the layout. A locked array cannot
 * be destroyed, so access has to end first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform.h"

namespace {

// Valid indexes run from lower to lower + n - 1: Vector(VT_I4, 3, 5) holds 5 to 7. The caller
// destroys the array.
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
    // A BSTR is passed to put as it is, while get takes the address of one. Plain values such as a
    // LONG go by address both ways.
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
  // Access locks the array until the matching SafeArrayUnaccessData. The pointer leads into the
  // array itself, so data[1] has the same text as out but must be a different string.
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
  // Dimensions count from 1, so for a vector both 2 and 0 are out of range.
  EXPECT_EQ(SafeArrayGetLBound(a, 2, &lower), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a, 0, &upper), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArray, EmptyArrayHasBoundsZeroAndMinusOne) {
  SAFEARRAY* a = Vector(VT_BSTR, 0);
  ASSERT_NE(a, nullptr);
  // The starting value 7 shows that both calls really write. The upper bound is lower + count - 1,
  // here 0 + 0 - 1, so a loop from lower to upper runs no rounds.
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
  // The bounds are 5 to 7. 4 and 8 are the nearest indexes outside, and the extreme ones would
  // show a subtraction of the lower bound that wrapped into range.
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
  // A variant whose array is locked must keep both its tag and its pointer, so that it can be
  // cleared later.
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
  // The refused calls took no lock, so a second unlock has nothing to undo.
  EXPECT_EQ(SafeArrayUnaccessData(a), E_UNEXPECTED);
  // The variant owns the array by now; this clears it and frees the array, which is why no
  // SafeArrayDestroy follows.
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
      // The value spells out its place: row 2, column 1 holds 21.
      LONG at[2] = {r, c}, value = r * 10 + c;
      ASSERT_EQ(SafeArrayPutElement(a, at, &value), S_OK);
    }
  LONG* data;
  ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
  // The offset is (row - 1) + column * 2, as there are two rows. Row 1, column 1 lies at 0 + 2 = 2
  // and holds 11; row 2, column 2 lies at 1 + 4 = 5 and holds 22.
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[1], 20);
  EXPECT_EQ(data[2], 11);
  EXPECT_EQ(data[5], 22);
  SafeArrayUnaccessData(a);
  // Row 3 is one past the upper bound 2, while column 0 is valid: one bad index is enough.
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
  // The source goes before the copy is read, so a copy that shared the string would now point at
  // freed memory.
  SafeArrayDestroy(a);
  // Left uninitialized because get overwrites the variant and does not clear what was in it.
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
  // The number of elements, just under 2 to the 64th, still fits in 64 bits, but multiplied by the
  // size of a VARIANT it does not. Creation must notice this and not allocate a wrapped, far too
  // small size.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  // Creation under a forced heap failure must give null. The setting is put back at once, before
  // anything else allocates.
  PlatformSetHeapFailure(1);
  EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &bound), nullptr);
  PlatformSetHeapFailure(-1);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

// An object that counts its references and answers for IUnknown and IDispatch alike.
class Counted : public IDispatch {
 public:
  // Since queries fail, an array can hold this object only by calling AddRef on the pointer it was
  // given.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Does not delete at zero, because the tests keep these objects on the stack and read refs
  // afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ULONG refs = 1;  // the test's own
};

TEST(SafeArray, InterfaceElementsHoldTheirReferences) {
  for (VARTYPE vt : {VT_UNKNOWN, VT_DISPATCH}) {
    SCOPED_TRACE(vt);
    Counted object, other;
    SAFEARRAY* a = Vector(vt, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->fFeatures & (vt == VT_UNKNOWN ? FADF_UNKNOWN : FADF_DISPATCH));
    EXPECT_EQ(SafeArrayGetElemsize(a), sizeof(void*));
    LONG zero = 0, one = 1;
    ASSERT_EQ(SafeArrayPutElement(a, &zero, &object), S_OK);
    ASSERT_EQ(SafeArrayPutElement(a, &one, &object), S_OK);
    // The test's own reference and one for each of the two elements: 1 + 2.
    EXPECT_EQ(object.refs, 3u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a, &one, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.refs, 4u);  // the caller's, to release
    out->Release();

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    // The caller's reference is released, which leaves 3, and the copy takes one more for each of
    // its two elements.
    EXPECT_EQ(object.refs, 5u);
    ASSERT_EQ(SafeArrayPutElement(copy, &zero, &other), S_OK);  // releases the one it replaces
    EXPECT_EQ(object.refs, 4u);
    EXPECT_EQ(other.refs, 2u);
    // Null is a valid element. Storing it releases the object that was there, taking the count
    // from 4 to 3.
    ASSERT_EQ(SafeArrayPutElement(copy, &one, nullptr), S_OK);
    EXPECT_EQ(object.refs, 3u);
    ASSERT_EQ(SafeArrayGetElement(copy, &one, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
    // The copy held other and a null by now, so destroying it releases just other, and object
    // stays at 3.
    EXPECT_EQ(other.refs, 1u);

    // A variant owns its array: copying it copies the references, clearing it releases them.
    VARIANT held, second;
    VariantInit(&held);
    VariantInit(&second);
    // From here on held owns the array, so clearing it below takes the place of SafeArrayDestroy.
    held.vt = VT_ARRAY | vt;
    held.parray = a;
    ASSERT_EQ(VariantCopy(&second, &held), S_OK);
    // A deep copy adds two references to the 3; clearing the copy takes the same two away again.
    EXPECT_EQ(object.refs, 5u);
    ASSERT_EQ(VariantClear(&second), S_OK);
    EXPECT_EQ(object.refs, 3u);
    ASSERT_EQ(VariantClear(&held), S_OK);
    EXPECT_EQ(object.refs, 1u);
  }
}

TEST(SafeArray, VariantElementsHoldTheReferencesOfTheirObjects) {
  Counted object;
  SAFEARRAY* a = Vector(VT_VARIANT, 1);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  // The variant borrows the test's reference without AddRef, so it is not cleared at the end. The
  // put makes a copy with a reference of its own, which brings the count to 2.
  v.pdispVal = &object;
  LONG zero = 0;
  ASSERT_EQ(SafeArrayPutElement(a, &zero, &v), S_OK);
  EXPECT_EQ(object.refs, 2u);
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
  EXPECT_EQ(object.refs, 3u);
  ASSERT_EQ(SafeArrayDestroy(copy), S_OK);
  ASSERT_EQ(SafeArrayDestroy(a), S_OK);
  EXPECT_EQ(object.refs, 1u);
}

// Elements of every width sit at their own offset and are read and written at their size
// alone: a value put at one index must not reach its neighbours, nor a read past the element.
TEST(SafeArray, ElementsOfOneTwoAndEightBytes) {
  struct Width {
    VARTYPE vt;
    ULONG size;
  };
  const Width widths[] = {{VT_I1, 1}, {VT_UI1, 1}, {VT_I2, 2}, {VT_UI2, 2}, {VT_BOOL, 2},
                          {VT_I8, 8}, {VT_UI8, 8}, {VT_R8, 8}, {VT_CY, 8},  {VT_DATE, 8}};
  for (const Width& w : widths) {
    SCOPED_TRACE(w.vt);
    SAFEARRAYBOUND bounds[2] = {{3, -1}, {2, 4}};  // -1..1 by 4..5
    SAFEARRAY* a = SafeArrayCreate(w.vt, 2, bounds);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(a), w.size);
    // Each element's bytes are its index in the data block, counted up from a seed.
    auto pattern = [&](LONG row, LONG column, unsigned char* bytes) {
      // Row 1, column 5 has index 3 + 2 = 5, so its bytes start at 0x11 * 6 = 0x66. Starts lie
      // 0x11 apart and an element has at most eight bytes, so no byte value occurs in two
      // elements.
      const unsigned index = static_cast<unsigned>((column - 4) * 3 + (row + 1));
      for (ULONG b = 0; b < w.size; ++b) bytes[b] = static_cast<unsigned char>(0x11 * (index + 1) + b);
    };
    // The six elements are written before one is read back, so a put that spilled into a
    // neighbour, earlier or later, shows in the comparison.
    for (LONG row = -1; row <= 1; ++row)
      for (LONG column = 4; column <= 5; ++column) {
        unsigned char bytes[8];
        pattern(row, column, bytes);
        LONG at[2] = {row, column};
        ASSERT_EQ(SafeArrayPutElement(a, at, bytes), S_OK);
      }
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a, &copy), S_OK);
    unsigned char* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)), S_OK);
    for (SAFEARRAY* array : {a, copy})
      for (LONG row = -1; row <= 1; ++row)
        for (LONG column = 4; column <= 5; ++column) {
          unsigned char expected[8], out[16];
          pattern(row, column, expected);
          // The patterns end at 0x6D, so 0xEE cannot come from an element. It must survive in the
          // byte just after the value.
          std::memset(out, 0xEE, sizeof out);
          LONG at[2] = {row, column};
          ASSERT_EQ(SafeArrayGetElement(array, at, out), S_OK);
          EXPECT_EQ(std::memcmp(out, expected, w.size), 0) << row << "," << column;
          EXPECT_EQ(out[w.size], 0xEE) << "read past the element";
          // The first index runs fastest.
          const size_t offset = ((column - 4) * 3 + (row + 1)) * w.size;
          EXPECT_EQ(std::memcmp(data + offset, expected, w.size), 0) << row << "," << column;
        }
    ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(a), S_OK);
  }
}

TEST(SafeArray, LocksAreCountedTo65535) {
  SAFEARRAY* a = Vector(VT_I4, 1);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(SafeArrayLock(a), S_OK) << i;
  // One lock more must fail and leave the count at 65535; wrapping to 0 would make a locked array
  // look free. SafeArrayAccessData takes a lock too, so it fails in the same way.
  EXPECT_EQ(SafeArrayLock(a), E_UNEXPECTED);
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(a, &data), E_UNEXPECTED);
  EXPECT_EQ(a->cLocks, 65535u);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(SafeArrayUnlock(a), S_OK) << i;
  // The two refused attempts added nothing to the count, so after as many unlocks as successful
  // locks this one is too many.
  EXPECT_EQ(SafeArrayUnlock(a), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

}  // namespace
