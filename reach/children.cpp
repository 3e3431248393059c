// The processes that a reached host starts: each is started suspended,
// handed the plan and given an import table that names this DLL first,
// then resumed unless its caller asked for it suspended. A child that is
// no 32-bit x86 program, or that the system does not let us write into,
// runs as it would have, unbound.
#include <cstddef>
#include <initializer_list>

#include "reach.h"

namespace reach {
namespace {

// Past the child's own descriptors: ours, the zero end, then our lookup
// table, our slots and the DLL's name.
constexpr std::uint32_t kDescriptor = sizeof(IMAGE_IMPORT_DESCRIPTOR);
constexpr std::uint32_t kMaxDescriptors = 0x4000;

bool ReadIn(HANDLE process, std::uintptr_t at, void* out, std::uint32_t size) {
  SIZE_T got = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(at), out, size, &got) && got == size;
}

bool WriteIn(HANDLE process, std::uintptr_t at, const void* data, std::uint32_t size) {
  SIZE_T put = 0;
  return WriteProcessMemory(process, reinterpret_cast<void*>(at), data, size, &put) && put == size;
}

// The child's image base, from its process environment block.
bool ImageBase(HANDLE process, std::uintptr_t& base) {
  struct BasicInformation {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity;
    LONG priority;
    ULONG_PTR pid;
    ULONG_PTR parent;
  } info{};
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryInformationProcess") : nullptr;
  ULONG got = 0;
  std::uint32_t image = 0;
  if (proc == nullptr || reinterpret_cast<Query>(reinterpret_cast<void*>(proc))(process, 0, &info, sizeof info, &got) < 0 ||
      !ReadIn(process, reinterpret_cast<std::uintptr_t>(info.peb) + 8, &image, sizeof image))
    return false;
  base = image;
  return true;
}

// A child of another width: a 64-bit program beside this 32-bit one.
bool OtherWidth(HANDLE process) {
  BOOL ours = FALSE, theirs = FALSE;
  return IsWow64Process(GetCurrentProcess(), &ours) && IsWow64Process(process, &theirs) && ours != theirs;
}

// Whether the thread has not run: its suspend count, which SuspendThread
// gives before it adds one, was not 0. A child that runs already may have
// had its imports resolved, and is never written into.
bool Suspended(HANDLE thread) {
  const DWORD before = SuspendThread(thread);
  if (before == static_cast<DWORD>(-1)) return false;
  ResumeThread(thread);
  return before != 0;
}

// Carries on the call that started `pi`: the child reached, then resumed
// unless the caller asked for it suspended, and the caller's last error.
void Follow(const PROCESS_INFORMATION* pi, DWORD flags) {
  const DWORD error = GetLastError();
  if (Suspended(pi->hThread)) ReachChild(pi->hProcess, pi->dwProcessId);
  if ((flags & CREATE_SUSPENDED) == 0) ResumeThread(pi->hThread);
  SetLastError(error);
}

}  // namespace

bool ReachChild(HANDLE process, DWORD pid) {
  std::uintptr_t base = 0;
  if (OtherWidth(process) || !ImageBase(process, base)) return false;
  IMAGE_DOS_HEADER dos;
  IMAGE_NT_HEADERS32 nt;
  if (!ReadIn(process, base, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0 ||
      dos.e_lfanew > 0x10000 || !ReadIn(process, base + static_cast<std::uint32_t>(dos.e_lfanew), &nt, sizeof nt))
    return false;
  const IMAGE_OPTIONAL_HEADER32& opt = nt.OptionalHeader;
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386 ||
      opt.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC || (nt.FileHeader.Characteristics & IMAGE_FILE_DLL) != 0 ||
      opt.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
    return false;
  // The child's descriptors, up to their zero end.
  const std::uint32_t table = opt.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  std::uint32_t count = 0;
  for (IMAGE_IMPORT_DESCRIPTOR d; table != 0; ++count) {
    if (count == kMaxDescriptors || !ReadIn(process, static_cast<std::uint32_t>(base + table + count * kDescriptor), &d, kDescriptor))
      return false;
    if (d.Name == 0 && d.FirstThunk == 0) break;
  }
  if (!launch::HandOver(process, pid, g_plan)) return false;

  const char* const dll = g_plan.dlls[launch::ReachPlan::kReach];
  std::uint32_t name_length = 0;
  while (dll[name_length] != 0) ++name_length;
  const std::uint32_t descriptors = (count + 2) * kDescriptor;
  const std::uint32_t lookup = descriptors, slots = lookup + 8, name = slots + 8, size = name + name_length + 1;
  auto* block = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  void* at = block != nullptr ? VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr;
  bool ok = at != nullptr && (count == 0 || ReadIn(process, static_cast<std::uint32_t>(base + table), block + kDescriptor,
                                                   count * kDescriptor));
  if (ok) {
    // The RVA of our memory, modulo 2^32 when it lies below the image.
    const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) - base);
    auto* first = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(block);
    first->OriginalFirstThunk = rva + lookup;
    first->Name = rva + name;
    first->FirstThunk = rva + slots;
    const std::uint32_t entry = IMAGE_ORDINAL_FLAG32 | launch::kReachOrdinal;
    for (std::uint32_t t : {lookup, slots}) *reinterpret_cast<std::uint32_t*>(block + t) = entry;
    for (std::uint32_t i = 0; i <= name_length; ++i) block[name + i] = static_cast<std::uint8_t>(dll[i]);
    // The import directory, and the bound imports cleared: they speak of
    // the descriptors as the file holds them.
    IMAGE_DATA_DIRECTORY dirs[2] = {{rva, descriptors - kDescriptor}, {0, 0}};
    const std::uintptr_t field = base + static_cast<std::uint32_t>(dos.e_lfanew) +
                                 offsetof(IMAGE_NT_HEADERS32, OptionalHeader.DataDirectory);
    const std::uint32_t bound_imports = IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT * sizeof(IMAGE_DATA_DIRECTORY);
    DWORD old = 0, ignored = 0;
    ok = WriteIn(process, reinterpret_cast<std::uintptr_t>(at), block, size) &&
         VirtualProtectEx(process, reinterpret_cast<void*>(field), bound_imports + sizeof dirs[1], PAGE_READWRITE, &old);
    if (ok) {
      ok = WriteIn(process, field + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof dirs[0], &dirs[0], sizeof dirs[0]) &&
           (opt.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT ||
            WriteIn(process, field + bound_imports, &dirs[1], sizeof dirs[1]));
      VirtualProtectEx(process, reinterpret_cast<void*>(field), bound_imports + sizeof dirs[1], old, &ignored);
    }
  }
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
  return ok;
}

namespace {

// The system's CreateProcess of `name` with the child started suspended,
// then followed: bound and resumed as the caller's flags say.
template <typename Create, typename Text, typename Startup>
BOOL CreateAndFollow(const char* name, const Text* application, Text* command_line, LPSECURITY_ATTRIBUTES process,
                     LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, const Text* folder,
                     Startup startup, LPPROCESS_INFORMATION pi) {
  const auto create = reinterpret_cast<Create>(SystemOf(name));
  if (create == nullptr || !create(application, command_line, process, thread, inherit, flags | CREATE_SUSPENDED,
                                   environment, folder, startup, pi))
    return FALSE;
  Follow(pi, flags);
  return TRUE;
}

}  // namespace

BOOL WINAPI RoutedCreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCSTR folder, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION pi) {
  return CreateAndFollow<decltype(&CreateProcessA)>("CreateProcessA", application, command_line, process, thread,
                                                    inherit, flags, environment, folder, startup, pi);
}

BOOL WINAPI RoutedCreateProcessW(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                 LPCWSTR folder, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION pi) {
  return CreateAndFollow<decltype(&CreateProcessW)>("CreateProcessW", application, command_line, process, thread,
                                                    inherit, flags, environment, folder, startup, pi);
}

}  // namespace reach
