/*
 * Lets the tests call the DLL's exports as raw stack slots while watching what each call does to
 * the stack and to last-error. The typed wrappers turn their arguments into 32-bit slots and go
 * through Call, which runs the assembly probe on a pointer from the shared binding and checks the
 * outcome. The table built from the export rows gives names, pointers and argument sizes one
 * common index. The module is loaded and bound on the first call, and api() offers the wrappers as
 * a table.
 */
#include "dll.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api.h"

// ESI holds the slots, ECX counts down from n, and EDI keeps ESP from before the pushes. Pushing
// slots[n-1] first leaves slots[0] on top, where stdcall expects the first argument. EBX keeps ESP
// from just before the call, so ESP minus EBX afterwards is what the callee removed: 12 for three
// stdcall arguments, 0 for a cdecl callee. The callee must preserve EBX, ESI and EDI. Restoring
// ESP from EDI works whatever was removed, and EAX is left alone as the result.
asm(R"(
    .text
    .globl _mirelo_probe_call
_mirelo_probe_call:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  %esp, %edi
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  movl  %esp, %ebx
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %ebx, %ecx
    movl  20(%ebp), %edx
    movl  %ecx, (%edx)
    movl  %edi, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace mtest {

// Rows may come in any order, as each is placed by its ordinal: ordinal 1 lands at index 0. An
// exported row's ordinal must therefore lie between 1 and kExportCount.
const std::array<ExportInfo, kExportCount> kExports = [] {
  std::array<ExportInfo, kExportCount> by_ordinal{};
  for (const mirelo::names::Row& r : mirelo::names::kRows)
    if (r.Exported()) by_ordinal[static_cast<std::size_t>(r.ordinal - 1)] = {r.name, r.ordinal, r.bytes};
  return by_ordinal;
}();

// Stops at the first missing name, leaving the later entries of out as they were, so out is usable
// only after true.
bool Bind(HMODULE module, Binding& out) {
  for (int i = 0; i < kExportCount; ++i) {
    out.fn[i] = GetProcAddress(module, kExports[i].name);
    if (out.fn[i] == nullptr) return false;
  }
  return true;
}

std::uint32_t Call(const Binding& b, ExportId id, std::initializer_list<std::uint32_t> slots) {
  const ExportInfo& e = kExports[id];
  // Does not stop the call, but names the export whose wrapper is wrong. CompareStringA, for one,
  // passes 6 slots and so needs arg_bytes of 24.
  EXPECT_EQ(static_cast<int>(slots.size()) * 4, e.arg_bytes) << e.name << ": test passes a wrong argument list";
  std::int32_t popped = -1;
  SetLastError(0xdeadbeef);
  std::uint32_t r = mirelo_probe_call(reinterpret_cast<const void*>(b.fn[id]), slots.begin(), static_cast<std::uint32_t>(slots.size()), &popped);
  // Read straight after the call, before the checks below, whose own work could change last-error.
  DWORD err = GetLastError();
  EXPECT_EQ(popped, e.arg_bytes) << e.name << " removed " << popped << " argument bytes";
  EXPECT_EQ(err, 0xdeadbeefu) << e.name << " changed the last-error value";
  return r;
}

std::vector<mirelo::WCHAR> AllUnits(const Binding& b) {
  std::vector<mirelo::WCHAR> units(256);
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    // A count of 1 converts byte 0 like the others; each call fills exactly one unit.
    EXPECT_EQ(Call(b, kMultiByteToWideChar, {0, 0, Slot(&c), 1, Slot(&units[static_cast<size_t>(i)]), 1}), 1u);
  }
  return units;
}

// WaitForMultipleObjects takes at most 64 handles, so n must stay within that. One SetEvent frees
// all the waiting threads only if start is a manual-reset event.
void RunThreads(int n, LPTHREAD_START_ROUTINE fn, void* arg, HANDLE start) {
  std::vector<HANDLE> threads;
  for (int i = 0; i < n; ++i) {
    HANDLE t = CreateThread(nullptr, 0, fn, arg, 0, nullptr);
    EXPECT_NE(t, nullptr);
    if (t != nullptr) threads.push_back(t);
  }
  if (start != nullptr) SetEvent(start);
  WaitForMultipleObjects(static_cast<::DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
}

// The environment is read once, on the first call; an unset and an empty variable both give
// mirelo.dll.
const char* ModuleName() {
  static const char* const kName = [] {
    const char* named = getenv("MIRELO_TEST_DLL");
    return named != nullptr && *named != '\0' ? named : "mirelo.dll";
  }();
  return kName;
}

const Binding& SharedBinding() {
  static const Binding kBinding = [] {
    Binding b{};
    HMODULE m = LoadLibraryA(ModuleName());
    if (m == nullptr || !Bind(m, b)) {
      // Ends the whole run, since without a full binding no wrapper has anything to call. On
      // success the module is not freed here, which keeps the bound pointers valid.
      fprintf(stderr, "cannot load or bind %s\n", ModuleName());
      abort();
    }
    return b;
  }();
  return kBinding;
}

namespace {

std::uint32_t C(ExportId id, std::initializer_list<std::uint32_t> slots) { return Call(SharedBinding(), id, slots); }
// Keeps the bits of a signed value in its slot: a count of -1 is pushed as 0xFFFFFFFF.
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A 16-bit result fills only the low half of EAX, so the cast drops the upper half.
LANGID GetUserDefaultLangID_() { return static_cast<LANGID>(C(kGetUserDefaultLangID, {})); }
LANGID GetSystemDefaultLangID_() { return static_cast<LANGID>(C(kGetSystemDefaultLangID, {})); }
UINT GetANSICharset_() { return C(kGetANSICharset, {}); }
std::int32_t GetLocaleInfoA_(LCID l, LCTYPE t, char* buf, std::int32_t n) {
  return static_cast<std::int32_t>(C(kGetLocaleInfoA, {l, t, Slot(buf), U(n)}));
}
char* CharUpperA_(char* v) { return reinterpret_cast<char*>(C(kCharUpperA, {Slot(v)})); }
char* CharLowerA_(char* v) { return reinterpret_cast<char*>(C(kCharLowerA, {Slot(v)})); }
std::int32_t CharUpperBuffA_(char* p, std::int32_t n) {
  return static_cast<std::int32_t>(C(kCharUpperBuffA, {Slot(p), U(n)}));
}
std::int32_t CharLowerBuffA_(char* p, std::int32_t n) {
  return static_cast<std::int32_t>(C(kCharLowerBuffA, {Slot(p), U(n)}));
}
BOOL IsCharAlphaA_(std::int32_t v) { return static_cast<BOOL>(C(kIsCharAlphaA, {U(v)})); }
BOOL IsCharUpperA_(std::int32_t v) { return static_cast<BOOL>(C(kIsCharUpperA, {U(v)})); }
BOOL IsCharLowerA_(std::int32_t v) { return static_cast<BOOL>(C(kIsCharLowerA, {U(v)})); }
BOOL CharToOemA_(const char* s, char* d) { return static_cast<BOOL>(C(kCharToOemA, {Slot(s), Slot(d)})); }
BOOL OemToCharA_(const char* s, char* d) { return static_cast<BOOL>(C(kOemToCharA, {Slot(s), Slot(d)})); }
BOOL CharToOemBuffA_(const char* s, char* d, std::int32_t n) {
  return static_cast<BOOL>(C(kCharToOemBuffA, {Slot(s), Slot(d), U(n)}));
}
BOOL OemToCharBuffA_(const char* s, char* d, std::int32_t n) {
  return static_cast<BOOL>(C(kOemToCharBuffA, {Slot(s), Slot(d), U(n)}));
}
std::int32_t CompareStringA_(LCID l, DWORD f, const char* s1, std::int32_t n1, const char* s2, std::int32_t n2) {
  return static_cast<std::int32_t>(C(kCompareStringA, {l, f, Slot(s1), U(n1), Slot(s2), U(n2)}));
}
std::int32_t MultiByteToWideChar_(UINT cp, DWORD f, const char* s, std::int32_t n, WCHAR* d, std::int32_t m) {
  return static_cast<std::int32_t>(C(kMultiByteToWideChar, {cp, f, Slot(s), U(n), Slot(d), U(m)}));
}
std::int32_t WideCharToMultiByte_(UINT cp, DWORD f, const WCHAR* s, std::int32_t n, char* d, std::int32_t m,
                                  const char* def, BOOL* used) {
  return static_cast<std::int32_t>(
      C(kWideCharToMultiByte, {cp, f, Slot(s), U(n), Slot(d), U(m), Slot(def), Slot(used)}));
}

}  // namespace

const Api& api() {
  // Filled by position, so the order must follow the fields of Api. Swapping neighbours of one
  // type, such as IsCharUpperA_ and IsCharLowerA_, would still compile.
  static const Api kDll = {
      "dll",
      GetUserDefaultLangID_,
      GetSystemDefaultLangID_,
      GetANSICharset_,
      GetLocaleInfoA_,
      CharUpperA_,
      CharLowerA_,
      CharUpperBuffA_,
      CharLowerBuffA_,
      IsCharAlphaA_,
      IsCharUpperA_,
      IsCharLowerA_,
      CharToOemA_,
      OemToCharA_,
      CharToOemBuffA_,
      OemToCharBuffA_,
      CompareStringA_,
      MultiByteToWideChar_,
      WideCharToMultiByte_,
  };
  return kDll;
}

}  // namespace mtest
