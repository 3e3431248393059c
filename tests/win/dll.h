// Calling mirelo.dll the way a legacy host does: bound by GetProcAddress,
// arguments pushed as 32-bit stdcall slots. Every call goes through a probe
// that measures how many argument bytes the callee removed, and is checked
// to leave the thread's last-error value as it found it.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mirelo/abi.h"
#include "mirelo/export_list.h"

namespace mtest {

// An export by the index that its ordinal gives it (ordinal - 1).
enum ExportId {
#define MTEST_EXPORT_ID(name, ordinal, ...) k##name = (ordinal) - 1,
  MIRELO_EXPORT_LIST(MTEST_EXPORT_ID)
#undef MTEST_EXPORT_ID
  kExportCount = mirelo::names::kExportCount
};

struct ExportInfo {
  const char* name;
  int ordinal;
  int arg_bytes;
};

// Index i describes ordinal i + 1.
extern const std::array<ExportInfo, kExportCount> kExports;

struct Binding {
  FARPROC fn[kExportCount];
};

// Binds every export by name; false if one is missing.
bool Bind(HMODULE module, Binding& out);

// Calls export id with the given 32-bit argument slots. Sets last-error to
// 0xdeadbeef first and records a test failure if the callee removed other
// than its argument bytes or changed last-error.
std::uint32_t Call(const Binding& b, ExportId id, std::initializer_list<std::uint32_t> slots);

// cdecl: pushes n slots last to first, calls fn, stores in *popped how many
// bytes the callee removed from the stack, restores the stack and returns EAX.
extern "C" std::uint32_t mirelo_probe_call(const void* fn, const std::uint32_t* slots, std::uint32_t n,
                                           std::int32_t* popped);

inline std::uint32_t Slot(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// All 256 units of the code page in byte order, as MultiByteToWideChar of
// the module gives them (which leaves its lookup text empty).
std::vector<mirelo::WCHAR> AllUnits(const Binding& b);

// Starts n threads on fn(arg), sets `start` (when given) so that they go on
// together, and waits for all of them to end.
void RunThreads(int n, LPTHREAD_START_ROUTINE fn, void* arg, HANDLE start = nullptr);

// The file of the module under test: mirelo.dll, or the copy that the
// environment's MIRELO_TEST_DLL names (one capped at a level of kernels).
const char* ModuleName();

// The module that api() calls into, loaded on first use.
const Binding& SharedBinding();

}  // namespace mtest
