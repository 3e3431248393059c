// The processes that a reached host starts: each is started suspended,
// handed the plan and given an import table that names this DLL first,
// then resumed unless its caller asked for it suspended. A child that is
// no 32-bit x86 program, or that the system does not let us write into,
// runs as it would have, unbound.
#include <initializer_list>

#include "handover.h"
#include "reach.h"
#include "running_image.h"
#include "trace.h"

namespace reach {
namespace {

constexpr std::uint32_t kDescriptor = sizeof(IMAGE_IMPORT_DESCRIPTOR);
static_assert(kDescriptor == pe::import_descriptor::kSize, "an import descriptor");

bool WriteIn(HANDLE process, std::uintptr_t at, const void* data, std::uint32_t size) {
  SIZE_T put = 0;
  return WriteProcessMemory(process, reinterpret_cast<void*>(at), data, size, &put) && put == size;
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

void TraceText(proc::Trace& t, const char* s) { t.Text(s); }
void TraceText(proc::Trace& t, const wchar_t* s) { t.Wide(s, 0xFFFFFFFFu); }

// Carries on the call that started `pi`: the child reached, then resumed
// unless the caller asked for it suspended, and the caller's last error;
// the child's line in the trace, with its command line.
template <typename Text>
void Follow(const PROCESS_INFORMATION* pi, DWORD flags, const Text* line) {
  const DWORD error = GetLastError();
  bool code_page = false;
  const char* unbound = Suspended(pi->hThread) ? ReachChild(pi->hProcess, pi->dwProcessId, code_page) : "it has run";
  if (proc::Trace::On()) {
    proc::Trace t;
    t.Begin(nullptr).Text("child ").Number(pi->dwProcessId);
    if (unbound != nullptr)
      t.Text(" started unbound: ").Text(unbound);
    else
      t.Text(code_page ? " followed, code page 1257" : " followed, the system's code page");
    t.Text(": ");
    if (line != nullptr) TraceText(t, line);
    t.End();
  }
  if ((flags & CREATE_SUSPENDED) == 0) ResumeThread(pi->hThread);
  SetLastError(error);
}

}  // namespace

const char* ReachChild(HANDLE process, DWORD pid, bool& code_page) {
  std::uint32_t base = 0;
  if (OtherWidth(process)) return "a program of another width (64-bit)";
  if (!proc::ImageBase(process, base)) return "its image cannot be found";
  const proc::ImageIn read{process, base};
  // A program's headers and its descriptors, up to their zero end.
  pe::running::Headers h;
  std::uint32_t count = 0;
  if (!pe::running::ReadHeaders(read, h) || h.IsDll() || !pe::running::CountDescriptors(read, h, count))
    return "no 32-bit x86 program";
  if (!proc::HandOver(process, pid, g_plan))
    return "its plan was refused (a mapping of its name was there first, or none could be made)";

  const char* const dll = g_plan.dlls[proc::ReachPlan::kReach];
  std::uint32_t name_length = 0;
  while (dll[name_length] != 0) ++name_length;
  // Past the child's own descriptors: ours, the zero end, then our lookup
  // table, our slots and the DLL's name.
  const std::uint32_t descriptors = (count + 2) * kDescriptor;
  const std::uint32_t lookup = descriptors, slots = lookup + 8, name = slots + 8, size = name + name_length + 1;
  auto* block = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  void* at = block != nullptr ? VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr;
  bool ok = at != nullptr && (count == 0 || read(h.import_table, block + kDescriptor, count * kDescriptor));
  if (ok) {
    // The RVA of our memory, modulo 2^32 when it lies below the image.
    const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) - base);
    auto* first = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(block);
    first->OriginalFirstThunk = rva + lookup;
    first->Name = rva + name;
    first->FirstThunk = rva + slots;
    const std::uint32_t entry = IMAGE_ORDINAL_FLAG32 | proc::kReachOrdinal;
    for (std::uint32_t t : {lookup, slots}) *reinterpret_cast<std::uint32_t*>(block + t) = entry;
    for (std::uint32_t i = 0; i <= name_length; ++i) block[name + i] = static_cast<std::uint8_t>(dll[i]);
    // The import directory, and the bound imports cleared: they speak of
    // the descriptors as the file holds them.
    IMAGE_DATA_DIRECTORY dirs[2] = {{rva, descriptors - kDescriptor}, {0, 0}};
    const std::uintptr_t field = base + h.DirectoryAt(0);
    const std::uint32_t bound_imports = IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT * sizeof(IMAGE_DATA_DIRECTORY);
    DWORD old = 0, ignored = 0;
    ok = WriteIn(process, reinterpret_cast<std::uintptr_t>(at), block, size) &&
         VirtualProtectEx(process, reinterpret_cast<void*>(field), bound_imports + sizeof dirs[1], PAGE_READWRITE, &old);
    if (ok) {
      ok = WriteIn(process, field + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof dirs[0], &dirs[0], sizeof dirs[0]) &&
           (h.directory_count <= IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT ||
            WriteIn(process, field + bound_imports, &dirs[1], sizeof dirs[1]));
      VirtualProtectEx(process, reinterpret_cast<void*>(field), bound_imports + sizeof dirs[1], old, &ignored);
    }
  }
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
  // The child's code page as its parent's; a child whose manifest cannot
  // take it runs with the system's, bound all the same.
  if (!ok) return "its memory cannot be written";
  code_page = (g_plan.flags & proc::ReachPlan::kCodePage) != 0 && proc::GiveCodePage(process, base);
  return nullptr;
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
  Follow(pi, flags, command_line != nullptr ? command_line : application);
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
