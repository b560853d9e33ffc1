// The ANSI code page of the calling thread's locale, which the code-page services need for
// CP_THREAD_ACP and which only the national-language services know. They answer it through
// this hook, set when a thread's locale is first read or set, so that the code pages depend on
// nothing above them.
#pragma once

namespace support {

// The thread locale's ANSI page, never 0 (a Unicode-only locale answers the system page).
using ThreadAnsiPageSource = unsigned (*)();

// Called by the family that keeps the thread locale, before any thread's locale differs from the default.
void SetThreadAnsiPageSource(ThreadAnsiPageSource source);
// 0 when no source is set: the program runs without the national-language services.
unsigned ThreadAnsiPage();

}  // namespace support
