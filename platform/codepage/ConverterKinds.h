// The kinds of converter behind Converter, each in the file named beside it, and the page
// facts they share.
#pragma once

#include <bitset>
#include <memory>

#include "Converters.h"

namespace codepage {

// IcuConverter.cpp: the page on ICU's converter of that name; null when ICU has none.
std::unique_ptr<Converter> OpenIcuConverter(UINT codePage, const char* name);

// IconvConverter.cpp: the page on the C library's iconv; null when it has none.
std::unique_ptr<Converter> OpenIconvConverter(UINT codePage, const char* name);

// Utf7Converter.cpp: UTF-7, the platform's own.
std::unique_ptr<Converter> OpenUtf7Converter();
// How much of UTF-7 text the converter wrote goes into a buffer of room bytes that is too
// short for all of it: the bytes of whole units, as Windows writes them.
size_t Utf7Fit(const char* bytes, size_t length, size_t room);

// Converters.cpp: the lead bytes of Windows' double-byte pages, from their tables; each takes
// the byte after it, whatever it is.
std::bitset<256> LeadBytes(UINT codePage);

}  // namespace codepage
