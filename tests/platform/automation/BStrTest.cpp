/*
 * Checks the BSTR functions: the memory layout of a string, copies by units and by bytes,
 * reallocation, and what a failed allocation leaves behind. The tests read the length prefix and
 * the terminator directly from memory as well as through the length functions. Each test frees the
 * strings it still owns. The failure test switches heap failure on for the whole platform layer
 * and must switch it off again before anything else allocates through it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform.h"

namespace {

TEST(BStr, AllocatesCopiesWithLengthPrefixAndTerminator) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  BSTR s = SysAllocString(u"Hello");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 10u);
  EXPECT_EQ(std::u16string(s), u"Hello");
  DWORD prefix;
  // The four bytes before the text hold its length in bytes without the terminator: five units
  // make 10.
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 10u);
  SysFreeString(s);

  // An empty string is a real allocation with its own terminator, unlike the null that a null
  // source gives.
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
}

TEST(BStr, KeepsEmbeddedZerosAndZeroFillsWithoutSource) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[2], u'b');
  EXPECT_EQ(s[3], 0);
  SysFreeString(s);

  BSTR blank = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  // Index 4 is the terminator, one past the four units asked for.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], 0);
  SysFreeString(blank);
}

TEST(BStr, OddByteLengthsStayExactAndTerminated) {
  BSTR s = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringByteLen(s), 3u);
  // Three bytes hold one whole unit, as the length in units rounds down. The terminator is still
  // two zero bytes, at offsets 3 and 4.
  EXPECT_EQ(SysStringLen(s), 1u);
  EXPECT_EQ(std::memcmp(s, "abc", 3), 0);
  EXPECT_EQ(reinterpret_cast<char*>(s)[3], 0);
  EXPECT_EQ(reinterpret_cast<char*>(s)[4], 0);
  // An exact copy of any string goes through its bytes.
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
  EXPECT_EQ(SysStringByteLen(copy), 3u);
  EXPECT_EQ(std::memcmp(copy, s, 3), 0);
  SysFreeString(copy);
  SysFreeString(s);
}

TEST(BStr, ReAllocationMayReadFromTheOldString) {
  BSTR s = SysAllocString(u"abcdef");
  // The source lies inside the string being replaced, so its text must be copied before the old
  // memory is given up.
  ASSERT_TRUE(SysReAllocString(&s, s + 2));
  EXPECT_EQ(std::u16string(s), u"cdef");
  ASSERT_TRUE(SysReAllocStringLen(&s, s, 2));
  EXPECT_EQ(std::u16string(s), u"cd");
  // A null source succeeds and leaves the target null, so nothing remains to be freed here.
  ASSERT_TRUE(SysReAllocString(&s, nullptr));
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// A source in the target's own text, with a length past the old end: the new string starts
// with the old text from the source on, and the rest is zeros.
TEST(BStr, ReAllocationFromTheOwnTextBeyondItsEnd) {
  struct Case {
    size_t offset;  // of the source in the old string "abcdef"
    UINT length;
    std::u16string start;
  };
  // Offset 6 is the old terminator, so nothing of the old text is carried over.
  const Case cases[] = {
      {0, 1000000, u"abcdef"}, {0, 7, u"abcdef"}, {0, 6, u"abcdef"}, {2, 1000000, u"cdef"},
      {2, 5, u"cdef"},         {6, 3, u""},       {0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length);
    BSTR s = SysAllocString(u"abcdef");
    ASSERT_TRUE(SysReAllocStringLen(&s, s + c.offset, c.length));
    ASSERT_EQ(SysStringLen(s), c.length);
    EXPECT_EQ(std::u16string(s, c.start.size()), c.start);
    // Counted rather than expected one by one, so that a failure over a million units gives one
    // message. The loop includes the terminator at index `length`.
    size_t nonzero = 0;
    for (size_t i = c.start.size(); i <= c.length; ++i) nonzero += s[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    SysFreeString(s);
  }
  BSTR s = SysAllocString(u"abcdef");
  ASSERT_TRUE(SysReAllocString(&s, s));
  EXPECT_EQ(std::u16string(s), u"abcdef");
  EXPECT_EQ(SysStringLen(s), 6u);
  SysFreeString(s);
}

TEST(BStr, FailedAllocationGivesNullAndKeepsTheOldString) {
  BSTR s = SysAllocString(u"keep");
  // With 0 both calls below fail, and -1 ends the failures.
  PlatformSetHeapFailure(0);
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
  EXPECT_FALSE(SysReAllocString(&s, u"other"));
  PlatformSetHeapFailure(-1);
  EXPECT_EQ(std::u16string(s), u"keep");
  // This length takes 0xFFFFFFFE bytes, which passes 32 bits once prefix and terminator are added.
  // It must be refused before the source, only one unit long, is read.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFFu), nullptr);
  SysFreeString(s);
}

}  // namespace
