// What a host sees of mirelo.dll through the Windows loader: its export
// table, its stack cleanup, and answers that do not depend on the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api.h"
#include "dll.h"

namespace mtest {
namespace {

// GetModuleHandleA finds only a module that is already loaded, so SharedBinding() runs first and
// its result is dropped. The handle adds no reference and must not be passed to FreeLibrary.
HMODULE Module() {
  SharedBinding();
  return GetModuleHandleA(ModuleName());
}

TEST(Exports, EveryNameAndItsOrdinalResolveToOneAddress) {
  HMODULE m = Module();
  ASSERT_NE(m, nullptr);
  for (const ExportInfo& e : kExports) {
    FARPROC by_name = GetProcAddress(m, e.name);
    // MAKEINTRESOURCEA puts the ordinal in the low word of a pointer whose high part is zero,
    // which is how GetProcAddress tells an ordinal from a name.
    FARPROC by_ordinal = GetProcAddress(m, MAKEINTRESOURCEA(e.ordinal));
    // Needed beside the equality check: two failed lookups are both null and would compare equal.
    EXPECT_NE(by_name, nullptr) << e.name;
    EXPECT_EQ(by_name, by_ordinal) << e.name << " @" << e.ordinal;
  }
}

TEST(Exports, NothingOutsideTheEighteen) {
  HMODULE m = Module();
  // 0 and 19 are the neighbours just outside ordinals 1 to 18.
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(0)), nullptr);
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(19)), nullptr);
  // Decorated spellings are not exported.
  EXPECT_EQ(GetProcAddress(m, "_GetUserDefaultLangID@0"), nullptr);
  // The stdcall suffix is the argument size in bytes: four 32-bit arguments give @16.
  EXPECT_EQ(GetProcAddress(m, "GetLocaleInfoA@16"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "DllMainCRTStartup"), nullptr);
}

// Calls every export once with arguments that each one must accept. The
// probe in Call() checks the stack cleanup and the last-error value.
void CallEveryExport(const Binding& b) {
  // The calls share this buffer, and the case functions change it in place. The terminator must
  // survive, because the calls without a count stop at it.
  char buf[16] = "abc";
  char out[16] = {};
  WCHAR wbuf[16] = {};
  const WCHAR wide[] = {u'a', 0};
  BOOL used = 7;
  // 0xFFFFFFFF is -1 in a 32-bit slot: the source is zero-terminated and its terminator is
  // converted too.
  Call(b, kMultiByteToWideChar, {0, 0, Slot("a"), 0xFFFFFFFFu, Slot(wbuf), 16});
  Call(b, kWideCharToMultiByte, {0, 0, Slot(wide), 0xFFFFFFFFu, Slot(out), 16, 0, Slot(&used)});
  Call(b, kGetANSICharset, {});
  Call(b, kOemToCharBuffA, {Slot(buf), Slot(out), 3});
  Call(b, kOemToCharA, {Slot(buf), Slot(out)});
  Call(b, kIsCharUpperA, {'A'});
  Call(b, kIsCharLowerA, {'a'});
  Call(b, kIsCharAlphaA, {'a'});
  Call(b, kGetUserDefaultLangID, {});
  Call(b, kGetSystemDefaultLangID, {});
  Call(b, kGetLocaleInfoA, {0x0426, 2, Slot(out), 16});
  Call(b, kCompareStringA, {0x0426, 0, Slot("a"), 0xFFFFFFFFu, Slot("b"), 0xFFFFFFFFu});
  Call(b, kCharUpperBuffA, {Slot(buf), 3});
  Call(b, kCharUpperA, {Slot(buf)});
  Call(b, kCharToOemBuffA, {Slot(buf), Slot(out), 3});
  Call(b, kCharToOemA, {Slot(buf), Slot(out)});
  Call(b, kCharLowerBuffA, {Slot(buf), 3});
  // The character itself goes in the slot, not a pointer: with a zero high word CharLowerA
  // converts that single character.
  Call(b, kCharLowerA, {'A'});
}

// A stdcall callee removes its own two 4-byte arguments, while a cdecl callee leaves them to its
// caller. Subtraction also exposes swapped arguments: 9 - 4 is 5, but 4 - 9 is not.
int __attribute__((stdcall)) TakesEightBytes(int a, int b) { return a - b; }
int __attribute__((cdecl)) LeavesItsArguments(int a, int b) { return a - b; }

TEST(Exports, ProbeMeasuresTheCalleesCleanup) {
  const std::uint32_t slots[] = {9, 4};
  // Starts at a value neither call should report, so a probe that stores nothing fails the first
  // check.
  std::int32_t popped = -1;
  EXPECT_EQ(mirelo_probe_call(reinterpret_cast<const void*>(TakesEightBytes), slots, 2, &popped), 5u);
  EXPECT_EQ(popped, 8);
  EXPECT_EQ(mirelo_probe_call(reinterpret_cast<const void*>(LeavesItsArguments), slots, 2, &popped), 5u);
  EXPECT_EQ(popped, 0);
}

TEST(Exports, EachPopsExactlyItsArgumentBytesAndKeepsLastError) { CallEveryExport(SharedBinding()); }

TEST(Module, VersionResourceReadsBack) {
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(Module(), path, MAX_PATH), 0u);
  ::DWORD ignored = 0;
  const ::DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  ASSERT_GT(size, 0u);
  // VerQueryValueA returns pointers into this block, so it must outlive fixed and text.
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major is the high word and minor the low one: 1.2 would read 0x00010002.
  EXPECT_EQ(fixed->dwFileVersionMS, (MIRELO_EXPECT_MAJOR << 16u) | MIRELO_EXPECT_MINOR);
  // The patch number fills the high word, so this also requires the fourth version part to be 0.
  EXPECT_EQ(fixed->dwFileVersionLS, MIRELO_EXPECT_PATCH << 16u);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, 2u);  // a DLL
  char* text = nullptr;
  // The key names the string table: language 0x0409 (US English), code page 0x04B0 (1200,
  // Unicode).
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &len));
  EXPECT_STREQ(text, MIRELO_EXPECT_VERSION);
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904B0\\FileDescription",
                             reinterpret_cast<void**>(&text), &len));
  EXPECT_NE(std::string(text).find("Latvian"), std::string::npos) << text;
}

TEST(Identity, AnswersDoNotFollowTheSystem) {
  // Wine's own function answers for the machine's settings.
  LANGID system = ::GetUserDefaultLangID();
  // On a Latvian system the checks below would pass even if the module just forwarded to the
  // system, so that setup is reported as a failure.
  EXPECT_NE(system, 0x0426) << "the test needs a system whose language is not Latvian";
  EXPECT_EQ(api().GetUserDefaultLangID(), 0x0426);
  EXPECT_EQ(api().GetSystemDefaultLangID(), 0x0426);
  EXPECT_EQ(api().GetANSICharset(), 186u);
}

::DWORD WINAPI CallFromThread(LPVOID arg) {
  auto* ok = static_cast<LONG*>(arg);
  // Threads share the counter, so a plain increment could lose updates.
  if (api().GetUserDefaultLangID() == 0x0426 && api().GetANSICharset() == 186u) InterlockedIncrement(ok);
  return 0;
}

TEST(Lifecycle, ThreadsStartedAndEndedWhileLoadedChangeNoAnswer) {
  constexpr int kRounds = 8;
  constexpr int kThreads = 16;
  LONG ok = 0;
  for (int r = 0; r < kRounds; ++r) RunThreads(kThreads, CallFromThread, &ok);
  // Counting successes means a thread that never ran also shows: anything below 8 * 16 = 128
  // fails.
  EXPECT_EQ(ok, kRounds * kThreads);
  CallEveryExport(SharedBinding());
  EXPECT_EQ(api().GetUserDefaultLangID(), 0x0426);
}

}  // namespace
}  // namespace mtest
