/*
 * Checks the platform's kernel services: interlocked counters, critical sections, thread
 * identifiers with per-thread errors, message texts and the process heap. The threading tests run
 * real threads against one shared value and compare the total after joining them, so a lost update
 * shows as a wrong number. The others check the result together with its side effects, such as the
 * last error, who owns a returned buffer, and whether a block survives a failed call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform.h"

namespace {

TEST(Interlocked, CountsFromManyThreads) {
  LONG volatile n = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // Two up and one down leave 1 per round, so 8 threads with 10000 rounds end at 80000.
        InterlockedIncrement(&n);
        InterlockedIncrement(&n);
        InterlockedDecrement(&n);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(n, 80000);
  EXPECT_EQ(InterlockedDecrement(&n), 79999);
  // The exchange calls return the value from before, whether or not they store a new one.
  EXPECT_EQ(InterlockedExchange(&n, 5), 79999);
  EXPECT_EQ(InterlockedCompareExchange(&n, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&n, 9, 5), 5);
  EXPECT_EQ(n, 9);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION so;
  InitializeCriticalSection(&so);
  EnterCriticalSection(&so);
  EnterCriticalSection(&so);  // the owner may enter again
  std::atomic<bool> b_OtherEntered{false};
  // The attempt needs a thread of its own, since the owner would simply get in again. Joining at
  // once keeps the steps in order.
  std::thread([&] { b_OtherEntered = TryEnterCriticalSection(&so); }).join();
  EXPECT_FALSE(b_OtherEntered);
  LeaveCriticalSection(&so);
  std::thread([&] { b_OtherEntered = TryEnterCriticalSection(&so); }).join();
  EXPECT_FALSE(b_OtherEntered);  // still held once
  // The second leave matches the second enter and frees the section. Without it the threads below
  // would wait for ever.
  LeaveCriticalSection(&so);

  int n_Shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&so);
        // A plain int, so the total of 4 * 10000 is reached only if the section really keeps the
        // threads apart.
        ++n_Shared;
        LeaveCriticalSection(&so);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(n_Shared, 40000);
  DeleteCriticalSection(&so);
}

TEST(Thread, IdentifiersAreNeverReusedAndErrorsArePerThread) {
  std::set<DWORD> ids{GetCurrentThreadId()};
  EXPECT_EQ(GetCurrentThreadId(), *ids.begin());
  SetLastError(ERROR_INVALID_PARAMETER);
  for (int t = 0; t < 50; ++t) {
    // The error starts at 1, so the 0 expected below must have come from the new thread.
    DWORD n_Id = 0, n_Error = 1;
    std::thread([&] {
      n_Error = GetLastError();  // a new thread starts without an error
      SetLastError(ERROR_ACCESS_DENIED);
      n_Id = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(n_Error, 0u);
    EXPECT_NE(n_Id, 0u);
    // Each thread has ended before the next one starts, which is when a system may hand out an old
    // identifier again. Inserting fails on a repeat.
    EXPECT_TRUE(ids.insert(n_Id).second) << "identifier " << n_Id << " came back";
  }
  // Fifty threads set an error of their own in the meantime, and this thread's value must be
  // untouched.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, EveryCodeThePlatformSetsHasAMessage) {
  for (DWORD n_Code : {ERROR_SUCCESS,
                       ERROR_FILE_NOT_FOUND,
                       ERROR_PATH_NOT_FOUND,
                       ERROR_ACCESS_DENIED,
                       ERROR_INVALID_HANDLE,
                       ERROR_NOT_ENOUGH_MEMORY,
                       ERROR_INVALID_DATA,
                       ERROR_OUTOFMEMORY,
                       ERROR_NOT_SUPPORTED,
                       ERROR_INVALID_PARAMETER,
                       ERROR_CALL_NOT_IMPLEMENTED,
                       ERROR_INSUFFICIENT_BUFFER,
                       ERROR_INVALID_NAME,
                       ERROR_MOD_NOT_FOUND,
                       ERROR_PROC_NOT_FOUND,
                       ERROR_ALREADY_EXISTS,
                       ERROR_MORE_DATA,
                       ERROR_NO_MORE_ITEMS,
                       ERROR_MR_MID_NOT_FOUND,
                       ERROR_INVALID_FLAGS,
                       ERROR_BADDB,
                       ERROR_BADKEY,
                       ERROR_CANTOPEN,
                       ERROR_CANTREAD,
                       ERROR_CANTWRITE,
                       ERROR_REGISTRY_CORRUPT,
                       ERROR_KEY_DELETED,
                       ERROR_NO_UNICODE_TRANSLATION,
                       ERROR_RESOURCE_DATA_NOT_FOUND,
                       ERROR_RESOURCE_TYPE_NOT_FOUND,
                       ERROR_RESOURCE_NAME_NOT_FOUND}) {
    char* qc = nullptr;
    DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, n_Code, 0x0400, reinterpret_cast<LPSTR>(&qc), 0, nullptr);
    // More than the closing line break alone, so there is real text. ASSERT also stops before
    // substr could start below zero.
    ASSERT_GT(n, 2u) << n_Code;
    std::string s(qc, n);
    EXPECT_EQ(s.substr(s.size() - 2), "\r\n") << n_Code;
    // The only carriage return is the closing one, so each message is a single line.
    EXPECT_EQ(s.find('\r'), s.size() - 2) << n_Code;
    // The buffer was allocated for the caller, who frees it. Null means that it worked.
    EXPECT_EQ(LocalFree(qc), nullptr);
  }
}

TEST(FormatMessage, WideAndCallerBuffers) {
  WCHAR* qu = nullptr;
  // With the allocating flag the buffer argument is really the address of a pointer, hence the
  // cast, and the size may be 0.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_FILE_NOT_FOUND,
                           0, reinterpret_cast<LPWSTR>(&qu), 0, nullptr);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(qu, n), u"No file was found at the path given.\r\n");
  LocalFree(qu);

  // An HRESULT that carries a Win32 error has that error's message.
  char ac[128];
  // The upper half, 0x8007, marks a Win32 error in an HRESULT, and the lower half is 5,
  // ERROR_ACCESS_DENIED.
  n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80070005, 0, ac, sizeof ac, nullptr);
  EXPECT_EQ(std::string(ac, n), "The caller may not do this to the object it names.\r\n");

  // Results of the component services have texts of their own.
  n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80040154 /* REGDB_E_CLASSNOTREG */, 0, ac, sizeof ac,
                     nullptr);
  EXPECT_EQ(std::string(ac, n), "The class is not registered.\r\n");

  // Too small for the message. The call must return 0 and set an error, not deliver the part that
  // fits.
  char ac_Small[8];
  EXPECT_EQ(
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, ac_Small, sizeof ac_Small, nullptr),
      0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, ac, sizeof ac, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // With inserts ignored, %1 stays as text and is counted like the rest: 16 characters without the
  // terminator.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 as it is", 0, 0, ac,
                           sizeof ac, nullptr),
            16u);
  EXPECT_STREQ(ac, "keep %1 as it is");
}

TEST(Heap, AllocatesReallocatesAndFailsOnRequest) {
  HANDLE heap = GetProcessHeap();
  auto* pc = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc[15], 0);
  memcpy(pc, "abc", 4);
  // The block may move, so the pointer is replaced. The contents up to the old size come along.
  pc = static_cast<char*>(HeapReAlloc(heap, 0, pc, 4096));
  ASSERT_NE(pc, nullptr);
  EXPECT_STREQ(pc, "abc");
  EXPECT_GE(HeapSize(heap, 0, pc), 4096u);
  // The result is not stored in pc, because the old block stays valid when growing fails.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, pc, 1 << 20), nullptr);  // cannot grow in place
  // Lets one more allocation succeed and fails those after it, reallocations included. -1 below
  // switches this off again, which must happen before other code needs the heap.
  PlatformSetHeapFailure(1);
  void* pv_One = HeapAlloc(heap, 0, 8);
  EXPECT_NE(pv_One, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, 0, pc, 8192), nullptr);
  PlatformSetHeapFailure(-1);
  EXPECT_STREQ(pc, "abc");  // a failed reallocation keeps the block
  EXPECT_TRUE(HeapFree(heap, 0, pc));
  EXPECT_TRUE(HeapFree(heap, 0, pv_One));
  // The handle is checked even though there is no block to free.
  EXPECT_FALSE(HeapFree(reinterpret_cast<HANDLE>(1), 0, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
