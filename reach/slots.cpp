// The import slots of the modules in the process: each slot whose value is
// a routed system function is pointed at the route. The host's modules are
// the main image and every DLL outside the system's folders; the system's
// own modules have their CreateProcess slots routed alone.
#include <winternl.h>

#include "reach.h"

namespace reach {
namespace {

constexpr unsigned kFolderRoom = MAX_PATH + 1;
wchar_t g_windows[kFolderRoom];
wchar_t g_system_dir[kFolderRoom];
unsigned g_windows_length = 0;
unsigned g_system_length = 0;

wchar_t Lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Whether `path` lies in `folder` or below it.
bool Under(const wchar_t* path, unsigned length, const wchar_t* folder, unsigned folder_length) {
  if (folder_length == 0 || length <= folder_length) return false;
  for (unsigned i = 0; i < folder_length; ++i)
    if (Lower(path[i]) != Lower(folder[i])) return false;
  return folder[folder_length - 1] == L'\\' || path[folder_length] == L'\\';
}

// Whether [at, at + size) can be read: inside the module's image, or in
// memory committed readable (an import table that a bind put elsewhere).
bool Readable(const std::uint8_t* base, std::uint32_t image_size, std::uintptr_t at, std::uint32_t size) {
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  if (at >= b && at - b <= image_size && image_size - (at - b) >= size) return true;
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != sizeof info) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                         PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const auto end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
  return info.State == MEM_COMMIT && (info.Protect & readable) != 0 && (info.Protect & PAGE_GUARD) == 0 &&
         end > at && end - at >= size;
}

void Put(std::uint32_t* slot, void* to) {
  DWORD old = 0;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return;
  *slot = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to));
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// LdrRegisterDllNotification's callback and the data it is given.
struct LoadedDll {
  ULONG flags;
  const UNICODE_STRING* full_name;
  const UNICODE_STRING* base_name;  // cppcheck-suppress unusedStructMember ; the loader's layout
  void* base;
  ULONG size_of_image;
};
constexpr ULONG kDllLoaded = 1;
using Notification = void(CALLBACK*)(ULONG reason, const LoadedDll* data, void* context);
using RegisterNotification = LONG(NTAPI*)(ULONG flags, Notification callback, void* context, void** cookie);

void CALLBACK OnDllLoaded(ULONG reason, const LoadedDll* data, void* /*context*/) {
  if (reason != kDllLoaded || data == nullptr || data->full_name == nullptr) return;
  Refresh();  // the module may be user32, whose names then have addresses
  const UNICODE_STRING& path = *data->full_name;
  RouteModule(data->base, IsHostPath(path.Buffer, path.Length / sizeof(wchar_t)));
}

}  // namespace

bool IsHostPath(const wchar_t* path, unsigned length) {
  if (g_windows_length == 0) {
    g_windows_length = GetWindowsDirectoryW(g_windows, kFolderRoom);
    g_system_length = GetSystemDirectoryW(g_system_dir, kFolderRoom);
    if (g_windows_length >= kFolderRoom) g_windows_length = 0;
    if (g_system_length >= kFolderRoom) g_system_length = 0;
  }
  return path != nullptr && !Under(path, length, g_windows, g_windows_length) &&
         !Under(path, length, g_system_dir, g_system_length);
}

void RouteModule(void* module, bool host_module) {
  const auto* base = static_cast<const std::uint8_t*>(module);
  if (base == nullptr || IsOurs(base)) return;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 || dos->e_lfanew > 0x10000) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const std::uint32_t size = nt->OptionalHeader.SizeOfImage;
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
      static_cast<std::uint32_t>(dos->e_lfanew) + sizeof *nt > size ||
      nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
    return;
  const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
  const auto rva = [b](std::uint32_t r) { return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(b + r)); };
  const std::uint32_t table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  if (table == 0) return;
  constexpr unsigned kMaxDescriptors = 0x10000;
  for (unsigned n = 0; n < kMaxDescriptors; ++n) {
    const std::uintptr_t at = rva(table + n * static_cast<std::uint32_t>(sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    if (!Readable(base, size, at, sizeof(IMAGE_IMPORT_DESCRIPTOR))) return;
    const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(at);
    if (d->Name == 0 && d->FirstThunk == 0) return;
    const std::uint32_t lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
    for (std::uint32_t i = 0;; ++i) {
      const std::uintptr_t slot = rva(d->FirstThunk + 4 * i), entry = rva(lookup + 4 * i);
      if (!Readable(base, size, slot, 4) || !Readable(base, size, entry, 4)) break;
      auto* value = reinterpret_cast<std::uint32_t*>(slot);
      if (*value == 0) break;
      // An import by ordinal stays the system's, as bind leaves it.
      if (entry != slot && (*reinterpret_cast<const std::uint32_t*>(entry) & IMAGE_ORDINAL_FLAG32) != 0) continue;
      if (void* to = RouteOf(*value, host_module)) Put(value, to);
    }
  }
}

void RouteLoadedModules() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC proc = ntdll != nullptr ? GetProcAddress(ntdll, "LdrRegisterDllNotification") : nullptr;
  if (proc != nullptr) {
    void* cookie = nullptr;
    reinterpret_cast<RegisterNotification>(reinterpret_cast<void*>(proc))(0, OnDllLoaded, nullptr, &cookie);
  }
  // Then what the loader has mapped so far: the main image first.
  void* const main = GetModuleHandleW(nullptr);
  const PEB* peb = nullptr;
  asm("movl %%fs:0x30, %0" : "=r"(peb));  // the thread's block holds the process's at 0x30
  const LIST_ENTRY* const head = &peb->Ldr->InMemoryOrderModuleList;
  for (const LIST_ENTRY* link = head->Flink; link != head; link = link->Flink) {
    const auto* entry = CONTAINING_RECORD(link, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    const UNICODE_STRING& path = entry->FullDllName;
    RouteModule(entry->DllBase,
                entry->DllBase == main || IsHostPath(path.Buffer, path.Length / sizeof(wchar_t)));
  }
}

}  // namespace reach
