/*
 * Tests the storage, sharing, conversion and type identity of the narrow class CT_CString and the
 * wide class CT_UString, and the inert operations of their base CT_String. Strings of one class
 * share a counted block until one of them is written to, whereas text crossing between the classes
 * is converted through a code page. Typed tests run the common behaviour once per class. A static
 * checker inspects the start-up log after the tests have ended, and the last test pins the order
 * of the virtual table.
 */
#include <gtest/gtest.h>

#include "TestPlatform.h"
#include <stdio.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "Startup.h"
#include "StringTestKit.h"

using namespace kit;

namespace {

// Built before the module's objects and destroyed after them: on the way down each record
// still lists its members at the mark after its prototype, and none once the prototype is gone.
struct TeardownChecker {
  // Looks only at the teardown entries of the log. Bit n_Proto of n_State tells whether that
  // prototype's record lists its members: for prototype 7 the bit must still be set at the mark of
  // step 7 and be clear at the mark of step 6.
  ~TeardownChecker() {
    uint32_t n = 0;
    const st_StartupEvent* pcso = spcso_GetStartupLog(&n);
    bool b_Ok = true;
    for (uint32_t k = 0; k < n; ++k) {
      const st_StartupEvent& so = pcso[k];
      if (so.b_Built) continue;
      for (int n_Proto : {5, 7, 11}) {
        const bool b_Listed = (so.n_State >> n_Proto) & 1u;
        if (so.n_Step == n_Proto && !b_Listed) b_Ok = false;
        if (so.n_Step == n_Proto - 1 && b_Listed) b_Ok = false;
      }
    }
    if (!b_Ok) {
      fprintf(stderr, "a string prototype's teardown left its record listing members\n");
      // The test result has already been returned when static objects are destroyed, so only
      // ending the process here can still make the run fail. Calling exit again at this point
      // would be undefined.
      _exit(1);
    }
  }
};
// 101 is the lowest priority open to programs. Objects with a higher number or none are built
// later, and destruction runs in reverse, so this one goes after them.
__attribute__((init_priority(101))) TeardownChecker g_TeardownChecker;

TEST(StringCore, NewStringsAreEmptyWithoutBlock) {
  CT_CString co_Narrow;
  EXPECT_EQ(co_Narrow.n_GetCodePage(), 0u);
  EXPECT_EQ(co_Narrow.vn_GetLength(), 0u);
  EXPECT_EQ(co_Narrow.vn_GetMaximumLength(), 0u);
  // Growth is counted in characters, but the buffer counts bytes: the wide string's 16 units are
  // 32 bytes, and a growth of 8 set below arrives in the buffer as 16.
  EXPECT_EQ(co_Narrow.vn_GetGrowth(), 32u);
  ASSERT_NE(co_Narrow.qccz_Get(), nullptr);
  EXPECT_STREQ(co_Narrow.qccz_Get(), "");
  EXPECT_FALSE(HasBlock(co_Narrow));

  CT_UString co_Wide;
  EXPECT_EQ(co_Wide.vn_GetGrowth(), 16u);
  EXPECT_EQ(co_Wide.pcco_GetBuffer()->n_GetGrowth(), 32u);
  // Compares addresses, not text: a wide string without a block hands out the static empty array,
  // so callers get a terminated text and no null pointer.
  EXPECT_EQ(co_Wide.qcuz_Get(), CT_UString::sau_Empty);
  EXPECT_EQ(co_Wide.vn_GetMaximumLength(), 0u);

  co_Wide.vv_SetGrowth(8);
  EXPECT_EQ(co_Wide.vn_GetGrowth(), 8u);
  EXPECT_EQ(co_Wide.pcco_GetBuffer()->n_GetGrowth(), 16u);
}

TEST(StringCore, AssignmentFollowsTheStorageRule) {
  CT_CString co;
  co.vv_Set("abc", kAll, 0);
  EXPECT_EQ(co.vn_GetLength(), 3u);
  // The block has 20 bytes for data, and the terminator takes one of them, which leaves 19. In the
  // wide string below the same 20 bytes hold 10 units, so 9 remain.
  EXPECT_EQ(co.vn_GetMaximumLength(), 19u);  // one block of 32 bytes
  EXPECT_EQ(co.pcco_GetBuffer()->n_GetUsedSize(), 4u);
  co.vv_Set("", kAll, 0);
  EXPECT_FALSE(HasBlock(co));
  EXPECT_STREQ(co.qccz_Get(), "");

  CT_UString co_Wide(OLESTR("abc"), kAll);
  EXPECT_EQ(co_Wide.vn_GetLength(), 3u);
  EXPECT_EQ(co_Wide.pcco_GetBuffer()->n_GetUsedSize(), 8u);
  EXPECT_EQ(co_Wide.vn_GetMaximumLength(), 9u);  // 32-byte block: 20 bytes of data
  // A null pointer empties the string whatever the count says; the 3 must not lead to a read.
  co_Wide.vv_Set(static_cast<const WCHAR*>(nullptr), 3);
  EXPECT_FALSE(HasBlock(co_Wide));

  // A long text is trimmed to the rounded size for its length, not to the growth schedule.
  const std::string s_Long(1500, 'x');
  co.vv_Set(s_Long.c_str(), kAll, 0);
  EXPECT_EQ(co.vn_GetLength(), 1500u);
  // The maximum length leaves out the terminator while the buffer's maximum size includes it,
  // hence the one added here.
  EXPECT_EQ(co.vn_GetMaximumLength() + 1, co.pcco_GetBuffer()->n_GetMaximumSize());
  EXPECT_GE(co.vn_GetMaximumLength(), 1500u);
}

TEST(StringCore, ZerosInsideTheCountAreKept) {
  // The count is given explicitly because kAll would stop at the first zero. The length is then 5
  // although a C string comparison sees only "ab", and index 5 reads the terminator.
  const CT_CString co("ab\0de", 5, 0);
  EXPECT_EQ(co.vn_GetLength(), 5u);
  EXPECT_STREQ(co.qccz_Get(), "ab");
  EXPECT_EQ(co.c_GetAt(3), 'd');
  EXPECT_EQ(co.c_GetAt(5), 0);

  const CT_UString co_Wide(OLESTR("ab\0de"), 5);
  EXPECT_EQ(co_Wide.vn_GetLength(), 5u);
  EXPECT_EQ(co_Wide.u_GetAt(4), OLESTR('e'));
}

TEST(StringCore, ConversionsAcrossTheClasses) {
  // Wide to narrow with code page 0: the system code page, UTF-8 here.
  const CT_CString co_Utf8(OLESTR("h\u00e9llo"), kAll, 0);
  // The accented letter takes two bytes in UTF-8, so five characters give a length of 6.
  EXPECT_STREQ(co_Utf8.qccz_Get(), "h\xc3\xa9llo");
  EXPECT_EQ(co_Utf8.vn_GetLength(), 6u);

  const CT_CString co_Latin("caf\xe9", kAll, 1252);
  const CT_UString co_FromNarrow(&co_Latin);
  EXPECT_EQ(Units(co_FromNarrow), OLESTR("caf\u00e9"));
  CT_UString co_ByString(static_cast<const CT_String*>(&co_Latin));
  EXPECT_EQ(Units(co_ByString), OLESTR("caf\u00e9"));

  CT_CString co_Back(1252);
  // The target's own code page decides the bytes: converted for 1252 the last letter is the single
  // byte E9, while the string set further down gets C3 A9 from the same source.
  co_Back.vv_Set(&co_FromNarrow);
  EXPECT_STREQ(co_Back.qccz_Get(), "caf\xe9");
  EXPECT_EQ(co_Back.n_GetCodePage(), 1252u);

  // A code page of -1 converts as the system code page and becomes 0.
  CT_CString co_Unset(kAll);
  // The constructor argument above is a code page and not a count, although it is written with the
  // same constant.
  co_Unset.vv_Set(&co_FromNarrow);
  EXPECT_STREQ(co_Unset.qccz_Get(), "caf\xc3\xa9");
  EXPECT_EQ(co_Unset.n_GetCodePage(), 0u);

  // Double-byte text gives fewer units than bytes; the length follows the units.
  const CT_UString co_Japanese("\x93\xfa\x96\x7b", 4, 932);
  EXPECT_EQ(co_Japanese.vn_GetLength(), 2u);
  EXPECT_EQ(Units(co_Japanese), OLESTR("\u65e5\u672c"));
}

TEST(StringCore, SettingFromAStringSharesWithinAClass) {
  CT_CString co_Source("hello", kAll, 1252);
  CT_CString co_Target;
  co_Target.vv_Set(&co_Source);
  // Setting from the same class copies no text: both strings point to one block, whose use count
  // rises to 2, and the code page comes along with it.
  EXPECT_EQ(UseCount(co_Source), 2u);
  EXPECT_EQ(co_Target.n_GetCodePage(), 1252u);
  EXPECT_EQ(co_Target.qccz_Get(), co_Source.qccz_Get());

  // The first write to a shared block gives the writer a block of its own, so the source keeps
  // "hello" and both use counts are 1 again.
  co_Target.v_SetAt('j', 0);
  EXPECT_STREQ(co_Target.qccz_Get(), "jello");
  EXPECT_STREQ(co_Source.qccz_Get(), "hello");
  EXPECT_EQ(UseCount(co_Source), 1u);
  EXPECT_EQ(UseCount(co_Target), 1u);

  CT_UString co_Wide(OLESTR("hello"), kAll);
  CT_UString co_WideCopy(&co_Wide);
  EXPECT_EQ(UseCount(co_Wide), 2u);
  // Here the original writes and the copy must stay unchanged: neither sharer has a prior claim to
  // the block.
  co_Wide.v_SetAt(OLESTR('y'), 4);
  EXPECT_EQ(Units(co_WideCopy), OLESTR("hello"));
  EXPECT_EQ(Units(co_Wide), OLESTR("helly"));
}

TEST(StringCore, SettingFromNeitherClassOrNull) {
  Plain co_Plain;
  CT_CString co("keep", kAll, 0);
  // A string of neither class is ignored and the old text stays, whereas a null string pointer
  // empties the target. The casts on null are needed to choose among the overloads.
  co.vv_Set(&co_Plain);
  EXPECT_STREQ(co.qccz_Get(), "keep");
  co.vv_Set(static_cast<const CT_String*>(nullptr));
  EXPECT_FALSE(HasBlock(co));

  CT_UString co_Wide(OLESTR("keep"), kAll);
  co_Wide.vv_Set(&co_Plain);
  EXPECT_EQ(Units(co_Wide), OLESTR("keep"));
  co_Wide.v_Set(static_cast<const CT_String*>(nullptr));
  EXPECT_FALSE(HasBlock(co_Wide));
}

TEST(StringCore, OwnCodePageOnTheNonVirtualSet) {
  CT_CString co(1252);
  // With kn_OwnCodePage the narrow string takes the bytes as being in its own page, 1252, and
  // stores them unchanged. The wide string has to convert, and reads the bytes C3 A9 as UTF-8.
  co.v_Set("\xe9t\xe9", kAll, CT_String::kn_OwnCodePage);
  EXPECT_EQ(co.n_GetCodePage(), 1252u);
  EXPECT_STREQ(co.qccz_Get(), "\xe9t\xe9");

  CT_UString co_Wide;
  co_Wide.v_Set("\xc3\xa9t\xc3\xa9", kAll, CT_String::kn_OwnCodePage);
  EXPECT_EQ(Units(co_Wide), OLESTR("\u00e9t\u00e9"));

  // Through the base: the buffer and wide forms reach the same assignments.
  CT_String* pco = &co;
  pco->v_Set(OLESTR("ab"), kAll);
  EXPECT_STREQ(co.qccz_Get(), "ab");
  // Setting from a buffer takes over the block as it is, without conversion, which the equal data
  // pointers show. A buffer carries no code page, so the string keeps 1252.
  pco->v_Set(co_Wide.pcco_GetBuffer());
  EXPECT_EQ(co.pcco_GetBuffer()->qcv_Get(), co_Wide.pcco_GetBuffer()->qcv_Get());
  EXPECT_EQ(co.n_GetCodePage(), 1252u);
}

TEST(StringCore, TypeIdentity) {
  const CT_UString co_Wide(OLESTR("x"), kAll);
  const CT_CString co_Narrow("x", kAll, 0);
  const CT_Type* pcco_String = CT_String::spcco_GetType();
  const CT_Type* pcco_Wide = CT_UString::spcco_GetType();
  const CT_Type* pcco_Narrow = CT_CString::spcco_GetType();

  EXPECT_EQ(co_Wide.vpcco_GetType(), pcco_Wide);
  EXPECT_EQ(co_Narrow.vpcco_GetType(), pcco_Narrow);
  EXPECT_STREQ(pcco_String->qccz_GetName(), "CT_String");
  EXPECT_STREQ(pcco_Wide->qccz_GetName(), "CT_UString");
  EXPECT_STREQ(pcco_Narrow->qccz_GetName(), "CT_CString");
  EXPECT_EQ(pcco_Wide->pcv_GetObject(), &CT_UString::sco_Prototype);
  // The wide class counts two types, its own and the base, and therefore also answers vpcv_Find
  // for the base record below. The narrow class counts one and answers only for itself.
  EXPECT_EQ(pcco_Wide->n_GetTypes(), 2u);
  EXPECT_EQ(pcco_String->n_GetTypes(), 1u);
  EXPECT_EQ(pcco_Narrow->n_GetTypes(), 1u);

  // Exact class only for the cast; the wide class also answers to the base record on find.
  EXPECT_EQ(co_Wide.vpv_Cast(pcco_Wide), &co_Wide);
  EXPECT_EQ(co_Wide.vpv_Cast(pcco_String), nullptr);
  EXPECT_EQ(co_Wide.vpv_Cast(pcco_Narrow), nullptr);
  EXPECT_EQ(co_Wide.vpcv_Find(pcco_String), &co_Wide);
  EXPECT_EQ(co_Wide.vpcv_Find(pcco_Wide), &co_Wide);
  EXPECT_EQ(co_Wide.vpcv_Find(pcco_Narrow), nullptr);
  EXPECT_EQ(co_Narrow.vpv_Cast(pcco_Narrow), &co_Narrow);
  EXPECT_EQ(co_Narrow.vpv_Cast(pcco_String), nullptr);
  EXPECT_EQ(co_Narrow.vpcv_Find(pcco_String), nullptr);
  EXPECT_EQ(co_Narrow.vpcv_Find(pcco_Narrow), &co_Narrow);

  const Plain co_Plain;
  // A Plain object is accepted for the base record by the cast too, which neither of the two
  // string classes is.
  EXPECT_EQ(co_Plain.vpv_Cast(pcco_String), &co_Plain);
  EXPECT_EQ(co_Plain.vpcv_Find(pcco_String), &co_Plain);
}

TEST(StringCore, StartupCompletesEachRecordAtItsPrototype) {
  uint32_t n = 0;
  const st_StartupEvent* pcso = spcso_GetStartupLog(&n);
  std::vector<int> steps;
  for (uint32_t k = 0; k < n; ++k) {
    // Only construction marks count here; the way down is left to TeardownChecker. At each mark a
    // prototype's bit must be set exactly when its own step has been reached.
    if (!pcso[k].b_Built) continue;
    const int n_Step = pcso[k].n_Step;
    steps.push_back(n_Step);
    for (int n_Proto : {5, 7, 11})
      EXPECT_EQ((pcso[k].n_State >> n_Proto) & 1u, n_Step >= n_Proto ? 1u : 0u) << "at step " << n_Step;
  }
  // Requires the mark of each prototype and the one just before it, 4 and 5, 6 and 7, 10 and 11.
  // Without this an empty or incomplete log would pass the loop above.
  for (int n_Step : {4, 5, 6, 7, 10, 11}) EXPECT_NE(std::find(steps.begin(), steps.end(), n_Step), steps.end());
}

TEST(StringCore, BaseOperationsDoNothing) {
  Plain co;
  CT_String* pco = &co;
  // The base class stores nothing: setting and filling leave no block, a clone is null, and the
  // queries return zero.
  pco->vv_Set("abc", kAll, 0);
  pco->vv_Fill('x', 3, 0);
  EXPECT_EQ(pco->vn_GetLength(), 0u);
  EXPECT_EQ(pco->vn_GetMaximumLength(), 0u);
  EXPECT_EQ(pco->vpco_Clone(), nullptr);
  EXPECT_EQ(pco->vn_Find('a', 0), 0u);
  EXPECT_EQ(pco->vb_Match(&co), 0);
  EXPECT_EQ(pco->vc_GetAt(0), 0);
  EXPECT_FALSE(HasBlock(co));
}

// A fixture without state. Tests on it run once with TypeParam as CT_CString and once as
// CT_UString, so their expectations must hold for both character sizes.
template <class S>
class StringBothCore : public ::testing::Test {};
using Classes = ::testing::Types<CT_CString, CT_UString>;
TYPED_TEST_SUITE(StringBothCore, Classes);

TYPED_TEST(StringBothCore, StoringZeroCutsTheText) {
  TypeParam co = Make<TypeParam>("hello");
  // A zero stored inside the text becomes its new end, so "hello" with a zero at index 2 has
  // length 2. The write after it uses a wide character, which the narrow class has to convert.
  co.vv_SetAt('\0', 2);
  EXPECT_EQ(co.vn_GetLength(), 2u);
  EXPECT_EQ(View(co), "he");
  co.vv_SetAt(OLESTR('y'), 1);
  EXPECT_EQ(View(co), "hy");
  EXPECT_EQ(co.vc_GetAt(1), 'y');
  EXPECT_EQ(co.vu_GetAt(0), OLESTR('h'));
  EXPECT_EQ(co.vu_GetAt(2), 0);
}

TYPED_TEST(StringBothCore, MaximumLength) {
  TypeParam co = Make<TypeParam>("hello");
  // The second argument tells whether the text is kept: with 1 it is cut to the new limit, with 0
  // it is dropped. The limit is a minimum for the room, since 3 characters still end up in the
  // smallest block with its 19 or 9.
  co.vv_SetMaximumLength(3, 1);
  EXPECT_EQ(View(co), "hel");
  EXPECT_EQ(co.vn_GetLength(), 3u);
  EXPECT_EQ(co.vn_GetMaximumLength(), sizeof(typename TypeParam::t_Char) == 1 ? 19u : 9u);

  co.vv_SetMaximumLength(10, 0);
  EXPECT_EQ(co.vn_GetLength(), 0u);
  EXPECT_TRUE(HasBlock(co));
  EXPECT_GE(co.vn_GetMaximumLength(), 10u);

  co.vv_SetMinMaximumLength(5, 1);  // already larger: nothing changes
  EXPECT_GE(co.vn_GetMaximumLength(), 10u);

  // A maximum of zero gives the block back even though the text is to be kept. In the same way
  // vv_Null ends without a block, while vv_Empty(10) ends with an empty text and room for 10.
  co.vv_SetMaximumLength(0, 1);
  EXPECT_FALSE(HasBlock(co));

  co.vv_Empty(10);
  EXPECT_TRUE(HasBlock(co));
  EXPECT_EQ(co.vn_GetLength(), 0u);
  EXPECT_GE(co.vn_GetMaximumLength(), 10u);
  co.vv_Null();
  EXPECT_FALSE(HasBlock(co));
}

// A text set into a string without a block, with its own growth or another, gets the block,
// length and used size that setting it into a string with a small block of its own gives.
TYPED_TEST(StringBothCore, SettingIntoAStringWithoutABlockEndsAsIntoOneWithABlock) {
  using T = typename TypeParam::t_Char;
  // Only the narrow overload takes a code page, so the call is chosen at compile time by character
  // size.
  auto v_Set = [](TypeParam* pco, const std::basic_string<T>& s) {
    if constexpr (sizeof(T) == 1)
      pco->vv_Set(s.data(), static_cast<uint32_t>(s.size()), 0);
    else
      pco->vv_Set(s.data(), static_cast<uint32_t>(s.size()));
  };
  // A growth of 0 is never set; it stands for the class's default growth.
  for (uint32_t n_Growth : {0u, 1u, 8u, 100u}) {
    // The lengths lie on both sides of block limits: with the terminator, 19 narrow or 9 wide
    // characters just fill the 20 data bytes of the smallest block, and 20 or 10 need a larger
    // one.
    for (size_t n_Length : {1, 2, 9, 10, 19, 20, 100, 1023, 1024, 1500, 5000}) {
      SCOPED_TRACE(testing::Message() << n_Growth << " / " << n_Length);
      std::basic_string<T> s(n_Length, T('m'));
      s[n_Length / 2] = T('n');
      TypeParam co_Fresh, co_Held;
      if (n_Growth) {
        co_Fresh.vv_SetGrowth(n_Growth);
        co_Held.vv_SetGrowth(n_Growth);
      }
      // Gives this string its small block before the real text arrives, while co_Fresh still has
      // none. From here on both take the same text and must end with the same sizes.
      v_Set(&co_Held, std::basic_string<T>(1, T('x')));
      ASSERT_TRUE(HasBlock(co_Held));
      v_Set(&co_Fresh, s);
      v_Set(&co_Held, s);
      ASSERT_EQ(co_Fresh.vn_GetLength(), n_Length);
      EXPECT_EQ(co_Fresh.vn_GetMaximumLength(), co_Held.vn_GetMaximumLength());
      EXPECT_EQ(co_Fresh.pcco_GetBuffer()->n_GetUsedSize(), co_Held.pcco_GetBuffer()->n_GetUsedSize());
      EXPECT_EQ(co_Fresh.pcco_GetBuffer()->n_GetMaximumSize(), co_Held.pcco_GetBuffer()->n_GetMaximumSize());
      EXPECT_EQ(co_Fresh.pcco_GetBuffer()->n_GetUseCount(), 1u);
      // Compares one character more than the length, so the terminator is checked as well.
      EXPECT_EQ(0, memcmp(co_Fresh.pcco_GetBuffer()->qcv_Get(), s.c_str(), (n_Length + 1) * sizeof(T)));
    }
  }
}

TYPED_TEST(StringBothCore, MaximumLengthWithGrowthOneKeepsTheTerminator) {
  TypeParam co = Make<TypeParam>("hello world");
  co.vv_SetGrowth(1);
  // Three characters need room for four. With a growth of 1 there is little rounding up that could
  // hide a size calculated without the terminator.
  co.vv_SetMaximumLength(3, 1);
  EXPECT_EQ(View(co), "hel");
  EXPECT_EQ(co.vn_GetLength(), 3u);
}

TYPED_TEST(StringBothCore, CloneAndCopiesShare) {
  TypeParam co = Make<TypeParam>("abc");
  // The caller owns the clone and deletes it through the base pointer. The clone shares the text
  // block, so only the string object itself is new.
  std::unique_ptr<CT_String> pco_Clone(co.vpco_Clone());
  ASSERT_NE(pco_Clone, nullptr);
  EXPECT_EQ(pco_Clone->vpcco_GetType(), TypeParam::spcco_GetType());
  EXPECT_EQ(UseCount(co), 2u);

  TypeParam co_Copy(co);
  TypeParam co_Assigned;
  co_Assigned = co;
  // The original, the clone, the copy and the assigned string make four users. vv_MakeUpper then
  // separates the assigned one, and deleting the clone leaves the two expected at the end.
  EXPECT_EQ(UseCount(co), 4u);
  co_Assigned.vv_MakeUpper();
  EXPECT_EQ(View(co_Assigned), "ABC");
  EXPECT_EQ(View(co_Copy), "abc");
  pco_Clone.reset();
  EXPECT_EQ(UseCount(co), 2u);

  // Assignment through the base converts across the classes.
  CT_CString co_Narrow;
  // The casts select the assignment of the base class, which has to work for either class as the
  // source: narrow text is taken over, wide text is converted.
  static_cast<CT_String&>(co_Narrow) = static_cast<const CT_String&>(co);
  EXPECT_STREQ(co_Narrow.qccz_Get(), "abc");
}

TEST(StringCore, CloneKeepsTheCodePage) {
  const CT_CString co("x", kAll, 1252);
  // The narrow class returns its own type from vpco_Clone, so the code page can be read without a
  // cast.
  std::unique_ptr<CT_CString> pco(co.vpco_Clone());
  EXPECT_EQ(pco->n_GetCodePage(), 1252u);
  const CT_CString co_Copy(&co);
  EXPECT_EQ(co_Copy.n_GetCodePage(), 1252u);
}

TEST(StringCore, CharactersOfTheOtherWidthAreConverted) {
  CT_CString co("caf\xe9", kAll, 1252);
  // Byte E9 is read through the string's code page, 1252, and comes back as U+00E9. The write
  // below goes the other way, from U+00E8 to the byte E8.
  EXPECT_EQ(co.vu_GetAt(3), OLESTR('\u00e9'));
  co.vv_SetAt(OLESTR('\u00e8'), 3);
  EXPECT_EQ(co.c_GetAt(3), '\xe8');
  co.vv_SetAt(OLESTR('\0'), 1);
  EXPECT_EQ(co.vn_GetLength(), 1u);

  CT_UString co_Wide(OLESTR("abc"), kAll);
  co_Wide.vv_SetAt('x', 1);
  EXPECT_EQ(Units(co_Wide), OLESTR("axc"));
  EXPECT_EQ(co_Wide.vc_GetAt(2), 'c');
}

// The strings are prepared while the heap still works, several of them sharing a block, so that
// even a one-character write needs a new one. Once allocation fails, an operation must give up
// before it touches the old text, length or share.
TEST(StringCore, HeapFailureLeavesTheStringAsItWas) {
  SKIP_WITHOUT_PLATFORM_SWITCHES();
  CT_CString co("hello", kAll, 0);
  CT_CString co_Shared(&co);
  CT_CString co_Grown("hello", kAll, 0);
  CT_UString co_WideShared(OLESTR("hello"), kAll);
  const CT_UString co_WideSharer(&co_WideShared);
  PlatformSetHeapFailure(0);
  co_Shared.v_SetAt('j', 0);
  co_Shared.vv_Insert("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kAll, 2, 0);
  co_Shared.vv_Set(OLESTR("wide text"), kAll);
  CT_UString co_Wide(1000u);
  // Conversions that the heap cannot serve keep the old text too.
  co_Grown.vv_Set(OLESTR("a wide text longer than the block it would replace"), kAll);
  co_Grown.vv_SetFrom(OLESTR("xyz"), 3, 2);
  co_WideShared.vv_Set("narrow", kAll, 0);
  // The heap serves requests again before the checks, which therefore look at the strings under
  // normal conditions.
  PlatformSetHeapFailure(-1);
  EXPECT_STREQ(co.qccz_Get(), "hello");
  EXPECT_EQ(co.vn_GetLength(), 5u);
  EXPECT_STREQ(co_Shared.qccz_Get(), "hello");
  EXPECT_STREQ(co_Grown.qccz_Get(), "hello");
  EXPECT_EQ(Units(co_WideShared), OLESTR("hello"));
  EXPECT_FALSE(HasBlock(co_Wide));
}

}  // namespace

namespace {

// The position of a virtual member in the virtual table, as the Itanium C++ ABI encodes a
// pointer to it: one more than the byte offset of its slot.
template <class M>
size_t n_Slot(M pm) {
  // A pointer to a member function is two words in this ABI, the encoded slot and an adjustment of
  // the object pointer. Only the first is used below; any other layout stops the compilation.
  static_assert(sizeof(M) == 2 * sizeof(uintptr_t));
  uintptr_t an[2];
  memcpy(an, &pm, sizeof an);
  // With 8-byte pointers slot 5 lies at byte offset 40 and is encoded as 41, so subtracting one
  // and dividing by 8 gives 5 again.
  return (an[0] - 1) / sizeof(void*);
}

// Hosts call by slot: the 48 operations keep their order, the destructor taking two slots.
TEST(StringCore, VirtualTableOrder) {
  using S = CT_String;
  using C = CT_CString;
  // The order of the entries is what is being tested. The casts pick one overload each, as a bare
  // name would be ambiguous.
  const size_t slots[] = {
      n_Slot(&S::vpcco_GetType),
      n_Slot(&S::vpv_Cast),
      n_Slot(&S::vpcv_Find),
      n_Slot(&S::vpco_Clone),
      n_Slot(&S::vv_SetMaximumLength),
      n_Slot(&S::vv_SetMinMaximumLength),
      n_Slot(static_cast<void (S::*)(WCHAR, uint32_t, uint32_t)>(&S::vv_Fill)),
      n_Slot(static_cast<void (S::*)(char, uint32_t, uint32_t)>(&S::vv_Fill)),
      n_Slot(&S::vc_GetAt),
      n_Slot(&S::vu_GetAt),
      n_Slot(static_cast<void (S::*)(WCHAR, uint32_t)>(&S::vv_SetAt)),
      n_Slot(static_cast<void (S::*)(char, uint32_t)>(&S::vv_SetAt)),
      n_Slot(&S::vv_MakeLower),
      n_Slot(&S::vv_MakeUpper),
      n_Slot(&S::vv_Delete),
      n_Slot(static_cast<uint32_t (S::*)(WCHAR, uint32_t) const>(&S::vn_Find)),
      n_Slot(static_cast<uint32_t (S::*)(char, uint32_t) const>(&S::vn_Find)),
      n_Slot(static_cast<uint32_t (S::*)(const CT_String*, uint32_t) const>(&S::vn_Find)),
      n_Slot(&S::vv_UpdateLength),
      n_Slot(&S::vb_Match),
      n_Slot(&S::vv_Trim),
      n_Slot(&S::vv_TrimRight),
      n_Slot(&S::vv_TrimLeft),
      n_Slot(static_cast<int (S::*)(const CT_String*, uint32_t, uint32_t, uint32_t) const>(&S::vn_Compare)),
      n_Slot(static_cast<int (S::*)(const WCHAR*, uint32_t, uint32_t) const>(&S::vn_Compare)),
      n_Slot(static_cast<int (S::*)(const char*, uint32_t, uint32_t) const>(&S::vn_Compare)),
      n_Slot(&S::vv_Translate),
      n_Slot(&S::vv_SetLength),
      n_Slot(&S::vn_GetLength),
      n_Slot(&S::vn_GetMaximumLength),
      n_Slot(&S::vv_SetGrowth),
      n_Slot(&S::vn_GetGrowth),
      n_Slot(&S::vv_FormatV),
      n_Slot(&S::vv_Format),
      n_Slot(static_cast<void (S::*)(const CT_Buffer*)>(&S::vv_Set)),
      n_Slot(static_cast<void (S::*)(const WCHAR*, uint32_t)>(&S::vv_Set)),
      n_Slot(static_cast<void (S::*)(const char*, uint32_t, uint32_t)>(&S::vv_Set)),
      n_Slot(static_cast<void (S::*)(const CT_String*)>(&S::vv_Set)),
      n_Slot(&S::vv_Empty),
      n_Slot(&S::vv_Null),
      n_Slot(static_cast<void (S::*)(const CT_String*, uint32_t, uint32_t, uint32_t)>(&S::vv_SetFrom)),
      n_Slot(static_cast<void (S::*)(const WCHAR*, uint32_t, uint32_t)>(&S::vv_SetFrom)),
      n_Slot(static_cast<void (S::*)(const char*, uint32_t, uint32_t, uint32_t)>(&S::vv_SetFrom)),
      n_Slot(static_cast<void (S::*)(const CT_String*, uint32_t, uint32_t, uint32_t)>(&S::vv_Insert)),
      n_Slot(static_cast<void (S::*)(const WCHAR*, uint32_t, uint32_t)>(&S::vv_Insert)),
      n_Slot(static_cast<void (S::*)(const char*, uint32_t, uint32_t, uint32_t)>(&S::vv_Insert)),
      n_Slot(&C::vv_FormatArgs),
  };
  // Operations 1 to 3 take slots 0 to 2, the destructor 3 and 4, operation k (k >= 5) slot k.
  for (size_t k = 0; k < std::size(slots); ++k) {
    // The destructor is operation 4 and cannot be listed, since no pointer to it can be formed.
    // Index 2 is therefore operation 3 in slot 2, but index 3, vpco_Clone, is operation 5 in slot
    // 5, and the last index, 46, is operation 48.
    const size_t n_Operation = k < 3 ? k + 1 : k + 2;
    EXPECT_EQ(slots[k], k < 3 ? k : n_Operation) << "operation " << n_Operation;
  }
  // vv_FormatArgs was taken from the narrow class above; the wide class must have its own in the
  // same slot.
  EXPECT_EQ(n_Slot(&CT_UString::vv_FormatArgs), 48u);
}

}  // namespace
