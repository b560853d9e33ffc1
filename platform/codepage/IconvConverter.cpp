// Pages that ICU's data lacks, on the C library's iconv.
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ConverterKinds.h"

namespace codepage {
namespace {

// Units go to and from iconv as raw bytes of char16_t, so the host's byte order must match the
// UTF-16LE named when the descriptors are opened; otherwise each unit would be read with its
// halves swapped.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "iconv is asked for UTF-16LE");

// Both descriptors keep state between calls, so each conversion starts by resetting the one it
// uses, and one object can't serve two conversions in the same direction at once. Results are
// appended to what out already holds. Represents and CharacterLength get their answers from strict
// trial conversions into scratch strings.
class IconvConverter final : public Converter {
 public:
  // Takes ownership of both descriptors; the destructor closes them.
  IconvConverter(iconv_t toWide, iconv_t toNarrow, bool multiByte)
      : toWide_(toWide), toNarrow_(toNarrow), multiByte_(multiByte) {}
  ~IconvConverter() override {
    iconv_close(toWide_);
    iconv_close(toNarrow_);
  }

  bool ToWide(const char* text, size_t length, const ToWideOptions& options, std::u16string& out) override {
    iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    size_t start = out.size();
    // A first guess of one unit per byte; the E2BIG branch grows it when that falls short.
    out.resize(start + length + 1);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    size_t done = start;
    while (inLeft > 0) {
      char* target = reinterpret_cast<char*>(out.data() + done);
      size_t room = (out.size() - done) * sizeof(char16_t);
      size_t outLeft = room;
      size_t r = iconv(toWide_, &in, &inLeft, &target, &outLeft);
      // iconv may convert part of the input before it stops, so progress is counted before the
      // result is looked at. With room 10 and outLeft 4, three units were written.
      done += (room - outLeft) / sizeof(char16_t);
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        // in and inLeft already stand past what was converted, so the loop resumes there. target
        // is worked out again from done because resize may move the buffer.
        out.resize(out.size() * 2 + 16);
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut short at the end: one byte becomes U+FFFD.
      if (options.strict) {
        // The units converted before the bad byte stay in out.
        out.resize(done);
        return false;
      }
      // Bad input can be reported when the buffer is exactly full, which leaves no unit for the
      // U+FFFD.
      if (done == out.size()) out.resize(out.size() * 2 + 16);
      out[done++] = u'\uFFFD';
      ++in;
      --inLeft;
      iconv(toWide_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(done);
    return true;
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions& options, std::string& out,
                bool* usedDefault) override {
    iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    bool used = false;
    size_t start = out.size();
    out.resize(start + length * 2 + 8);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text));
    size_t inLeft = length * sizeof(char16_t);
    size_t done = start;
    bool ok = true;
    while (inLeft > 0) {
      char* target = out.data() + done;
      size_t room = out.size() - done;
      size_t outLeft = room;
      size_t r = iconv(toNarrow_, &in, &inLeft, &target, &outLeft);
      done += room - outLeft;
      if (r != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2 + 16);
        continue;
      }
      if (options.strict) {
        ok = false;
        break;
      }
      // One character without an equivalent: a surrogate pair counts as one.
      const char16_t* unit = reinterpret_cast<const char16_t*>(in);
      size_t skip = 1;
      // The length test comes first so that unit[1] is not read past the end. D83D DE00 is skipped
      // whole and gives one default character; a lone D83D skips one unit.
      if (inLeft >= 4 && unit[0] >= 0xD800 && unit[0] < 0xDC00 && unit[1] >= 0xDC00 && unit[1] < 0xE000) skip = 2;
      in += skip * sizeof(char16_t);
      inLeft -= skip * sizeof(char16_t);
      const char* def = options.defaultChar ? options.defaultChar : "?";
      size_t defLength = options.defaultChar ? options.defaultLength : 1;
      if (out.size() - done < defLength) out.resize(out.size() * 2 + 16);
      std::memcpy(out.data() + done, def, defLength);
      done += defLength;
      used = true;
      iconv(toNarrow_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(done);
    if (usedDefault) *usedDefault = used;
    return ok;
  }

  bool Represents(char32_t codePoint) override {
    char16_t units[2];
    size_t n = 0;
    if (codePoint > 0xFFFF) {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition.
      // U+1F600 gives 0xD7C0 + 0x7D = D83D, then DE00.
      units[n++] = static_cast<char16_t>(0xD7C0 + (codePoint >> 10));
      units[n++] = static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    } else {
      units[n++] = static_cast<char16_t>(codePoint);
    }
    std::string scratch;
    ToNarrowOptions options;
    options.strict = true;
    return ToNarrow(units, n, options, scratch, nullptr);
  }

  size_t CharacterLength(const char* text) override {
    // A null second byte is the end of the text, so it is never counted as a trail byte.
    if (!multiByte_ || text[0] == 0 || text[1] == 0) return 1;
    std::u16string scratch;
    ToWideOptions options;
    options.strict = true;
    // A lead byte alone is an incomplete sequence and fails in strict mode, so the pair is tried
    // next. If neither reads as exactly one unit, the answer is 1.
    if (ToWide(text, 1, options, scratch) && scratch.size() == 1) return 1;
    scratch.clear();
    return ToWide(text, 2, options, scratch) && scratch.size() == 1 ? 2 : 1;
  }

 private:
  iconv_t toWide_;
  iconv_t toNarrow_;
  bool multiByte_;
};

}  // namespace

// Null means iconv lacks the page in one of the directions; running out of memory throws instead,
// so the two are not confused.
std::unique_ptr<Converter> OpenIconvConverter(UINT codePage, const char* name) {
  iconv_t toWide = iconv_open("UTF-16LE", name);
  if (toWide == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return nullptr;
  }
  iconv_t toNarrow = iconv_open(name, "UTF-16LE");
  if (toNarrow == reinterpret_cast<iconv_t>(-1)) {
    // errno is read before iconv_close, which may overwrite it.
    const bool memory = errno == ENOMEM;
    iconv_close(toWide);
    if (memory) throw std::bad_alloc();
    return nullptr;
  }
  // Only page 1361 is probed for two-byte characters. With nothrow, a failed allocation returns
  // here, where both descriptors can still be closed.
  std::unique_ptr<Converter> converter(new (std::nothrow) IconvConverter(toWide, toNarrow, codePage == 1361));
  if (!converter) {
    iconv_close(toWide);
    iconv_close(toNarrow);
    throw std::bad_alloc();
  }
  return converter;
}

}  // namespace codepage
