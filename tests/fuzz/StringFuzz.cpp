// Random sequences of operations on narrow and wide strings that share blocks, positions
// and counts past the text included. After every step each string's length agrees with
// its block and ends at a terminator, and every other string still reads as before: a
// change never reaches a string that shared the block.
#include <memory>
#include <string>
#include <vector>

#include "CString.h"
#include "FuzzSupport.h"
#include "UString.h"

namespace {

using fuzz::Input;
constexpr uint32_t kAll = CT_String::kn_All;
constexpr size_t kStrings = 6;  // the first half narrow, the rest wide
constexpr uint32_t kPages[] = {0, 65001, 65000, 1252, 932, 20127, 12345};

// The whole text of a string, its length in units (zeros inside it included), one
// char16_t a unit whatever the class; the terminator after it is checked on the way.
std::u16string Read(const CT_String* p) {
  const uint32_t length = p->vn_GetLength();
  std::u16string out;
  if (auto* narrow = static_cast<CT_CString*>(p->vpv_Cast(CT_CString::spcco_GetType()))) {
    const char* text = narrow->qccz_Get();
    FUZZ_CHECK(text != nullptr);
    for (uint32_t i = 0; i < length; ++i) out += static_cast<char16_t>(static_cast<uint8_t>(text[i]));
    FUZZ_CHECK(text[length] == 0);
    return out;
  }
  auto* wide = static_cast<CT_UString*>(p->vpv_Cast(CT_UString::spcco_GetType()));
  FUZZ_CHECK(wide != nullptr);
  const WCHAR* text = wide->qcuz_Get();
  FUZZ_CHECK(text != nullptr);
  out.assign(text, length);
  FUZZ_CHECK(text[length] == 0);
  return out;
}

std::u16string UpToZero(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// The class's own invariants: the length is the used size less the terminator, the text
// has no zero before it and one at it, and the maximum holds the length.
void CheckShape(const CT_String* p) {
  const CT_Buffer* buffer = p->pcco_GetBuffer();
  const uint32_t unit = p->vpv_Cast(CT_CString::spcco_GetType()) ? 1 : 2;
  const uint32_t length = p->vn_GetLength();
  FUZZ_CHECK(length <= p->vn_GetMaximumLength() || buffer->qcv_Get() == nullptr);
  FUZZ_CHECK(buffer->n_GetUsedSize() <= buffer->n_GetMaximumSize());
  if (buffer->qcv_Get() == nullptr || buffer->n_GetUsedSize() == 0) {
    FUZZ_CHECK(length == 0);
  } else {
    FUZZ_CHECK(buffer->n_GetUsedSize() == (length + 1) * unit);
    FUZZ_CHECK(buffer->n_GetUseCount() >= 1);
  }
  FUZZ_CHECK(Read(p).size() == length);
}

uint32_t Position(Input& in, const CT_String* p) {
  const uint32_t length = p->vn_GetLength();
  switch (in.u8() % 8) {
    case 0: return 0;
    case 1: return length;
    case 2: return length ? length - 1 : 0;
    case 3: return length + 1;
    case 4: return kAll;
    case 5: return kAll - 1;
    case 6: return in.u8();
    default: return in.u32();
  }
}

// Counts that grow a string stay small; sizes no block can hold are tried too, which the
// strings refuse.
uint32_t Growth(Input& in) {
  switch (in.u8() % 6) {
    case 0: return 0;
    case 1: return kAll;
    case 2: return 0x7FFFFFFFu;
    case 3: return 0xFFFFFF00u;
    default: return in.u16() % 600;
  }
}

struct Pool {
  std::unique_ptr<CT_String> strings[kStrings];
  Pool() {
    for (size_t i = 0; i < kStrings; ++i) {
      if (i < kStrings / 2)
        strings[i] = std::make_unique<CT_CString>();
      else
        strings[i] = std::make_unique<CT_UString>();
    }
  }
  bool narrow(size_t i) const { return i < kStrings / 2; }
};

void Step(Input& in, Pool& pool) {
  const uint8_t op = in.u8();
  const size_t i = in.below(kStrings), j = in.below(kStrings);
  CT_String* p = pool.strings[i].get();
  const CT_String* other = pool.strings[j].get();
  std::u16string before[kStrings];
  for (size_t k = 0; k < kStrings; ++k) before[k] = Read(pool.strings[k].get());
  const uint32_t length = p->vn_GetLength();

  switch (op % 27) {
    case 0:  // a copy shares the block
      if (pool.narrow(i) == pool.narrow(j)) {
        if (pool.narrow(i))
          *static_cast<CT_CString*>(p) = *static_cast<const CT_CString*>(other);
        else
          *static_cast<CT_UString*>(p) = *static_cast<const CT_UString*>(other);
        FUZZ_CHECK(Read(p) == before[j]);
      }
      break;
    case 1: {
      std::string text = in.bytes(64);
      const uint32_t page = in.pick(kPages);
      p->vv_Set(text.c_str(), in.flag() ? kAll : static_cast<uint32_t>(text.size()), page);
      break;
    }
    case 2: {
      std::u16string text = in.units(32);
      p->vv_Set(reinterpret_cast<const WCHAR*>(text.c_str()), in.flag() ? kAll : static_cast<uint32_t>(text.size()));
      if (!pool.narrow(i)) FUZZ_CHECK(UpToZero(Read(p)) == UpToZero(text));
      break;
    }
    case 3:
      p->vv_Set(other);
      if (pool.narrow(i) == pool.narrow(j)) FUZZ_CHECK(Read(p) == before[j]);
      break;
    case 4: {
      std::string text = in.bytes(32);
      const uint32_t count = in.flag() ? kAll : in.u8();
      p->vv_Insert(text.c_str(), std::min<uint32_t>(count, count == kAll ? kAll : text.size()), Position(in, p),
                   in.pick(kPages));
      break;
    }
    case 5: {
      std::u16string text = in.units(16);
      const uint32_t pos = Position(in, p);
      const uint32_t count = in.flag() ? kAll : static_cast<uint32_t>(text.size());
      p->vv_Insert(reinterpret_cast<const WCHAR*>(text.c_str()), count, pos);
      if (!pool.narrow(i) && pos <= length && text.find(u'\0') == std::u16string::npos) {
        FUZZ_CHECK(p->vn_GetLength() == length + text.size());
        FUZZ_CHECK(Read(p) == before[i].substr(0, pos) + text + before[i].substr(pos));
      }
      break;
    }
    case 6: {
      const uint32_t pos = Position(in, p), count = Position(in, p);
      p->vv_Insert(other, Position(in, other), count, pos);
      break;
    }
    case 7: {
      const uint32_t count = Position(in, p), pos = Position(in, p);
      p->vv_Delete(count, pos);
      if (pos < length) {
        const uint32_t cut = std::min<uint64_t>(count, length - pos);
        FUZZ_CHECK(Read(p) == before[i].substr(0, pos) + before[i].substr(pos + cut));
      } else {
        FUZZ_CHECK(Read(p) == before[i]);
      }
      break;
    }
    case 8: {
      const uint32_t count = Growth(in), pos = Position(in, p);
      if (in.flag())
        p->vv_Fill(static_cast<char>(in.u8() | 1), count, pos);
      else
        p->vv_Fill(static_cast<WCHAR>(in.u16() | 1), count, pos);
      break;
    }
    case 9: {
      const uint32_t pos = Position(in, p);
      if (in.flag())
        p->vv_SetAt(static_cast<char>(in.u8()), pos);
      else
        p->vv_SetAt(static_cast<WCHAR>(in.u16()), pos);
      break;
    }
    case 10: {
      const uint32_t pos = Position(in, p);
      const WCHAR u = p->vu_GetAt(pos);
      const char c = p->vc_GetAt(pos);
      if (pos > length) FUZZ_CHECK(u == 0 && c == 0);
      break;
    }
    case 11:
      if (in.flag())
        p->vv_MakeLower();
      else
        p->vv_MakeUpper();
      break;
    case 12:
      switch (in.u8() % 3) {
        case 0: p->vv_Trim(other); break;
        case 1: p->vv_TrimLeft(); break;
        default: p->vv_TrimRight(); break;
      }
      break;
    case 13: {
      const uint32_t n = Growth(in);
      p->vv_SetLength(n);
      break;
    }
    case 14: p->vv_SetMaximumLength(Growth(in), in.flag()); break;
    case 15: p->vv_SetMinMaximumLength(Growth(in), in.flag()); break;
    case 16: {
      const uint32_t pos = Position(in, p);
      uint32_t found = in.flag() ? p->vn_Find(static_cast<WCHAR>(in.u16()), pos) : p->vn_Find(other, pos);
      FUZZ_CHECK(found == CT_String::kn_NotFound || found <= length);
      break;
    }
    case 17: {
      const uint32_t index = Position(in, other), count = Position(in, other), pos = Position(in, p);
      p->vv_SetFrom(other, index, count, pos);
      break;
    }
    case 18: {
      std::string text = in.bytes(32);
      p->vv_SetFrom(text.c_str(), std::min<uint32_t>(in.u8(), text.size()), Position(in, p), in.pick(kPages));
      break;
    }
    case 19: {
      const uint32_t index = Position(in, other), count = Position(in, other), pos = Position(in, p);
      (void)p->vn_Compare(other, index, count, pos);
      std::u16string text = in.units(8);
      (void)p->vn_Compare(reinterpret_cast<const WCHAR*>(text.c_str()), in.flag() ? kAll : text.size(),
                          Position(in, p));
      break;
    }
    case 20: {
      const CT_String* to = pool.strings[in.below(kStrings)].get();
      // Characters without a replacement are removed, none are added.
      p->vv_Translate(other, to);
      FUZZ_CHECK(p->vn_GetLength() <= length);
      break;
    }
    case 21:
      if (in.flag()) {
        // A size no block can hold is refused and leaves the string as it was.
        const uint32_t n = Growth(in);
        p->vv_Empty(n);
        if (n < 0x3FFFFF00u) FUZZ_CHECK(p->vn_GetLength() == 0);
      } else {
        p->vv_Null();
        FUZZ_CHECK(p->vn_GetLength() == 0);
      }
      break;
    case 22: (void)p->vb_Match(other); break;
    case 23: {
      // A clone takes the place of the original.
      std::unique_ptr<CT_String> clone(p->vpco_Clone());
      FUZZ_CHECK(clone != nullptr);
      FUZZ_CHECK(Read(clone.get()) == before[i]);
      pool.strings[i] = std::move(clone);
      p = pool.strings[i].get();
      break;
    }
    case 24: p->vv_UpdateLength(); break;
    case 25:
      // The narrow strings change their code page (double-byte pages among them), the wide
      // ones their growth; neither changes the text.
      if (pool.narrow(i))
        static_cast<CT_CString*>(p)->v_SetCodePage(in.pick(kPages));
      else
        p->vv_SetGrowth(in.u16());
      FUZZ_CHECK(Read(p) == before[i]);
      break;
    default:
      p->v_CopyWeWrite();
      FUZZ_CHECK(Read(p) == before[i]);
      break;
  }
  for (size_t k = 0; k < kStrings; ++k) {
    CheckShape(pool.strings[k].get());
    if (k != i) FUZZ_CHECK(Read(pool.strings[k].get()) == before[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Pool pool;
  for (int steps = 0; steps < 64 && !in.empty(); ++steps) Step(in, pool);
  return 0;
}
