// The import slots of the modules in the process: each slot whose value is
// a routed system function is pointed at the route. The host's modules are
// the main image and every DLL outside the system's folders; the system's
// own modules have their CreateProcess slots routed alone.
#include <winternl.h>

#include "reach.h"
#include "running_image.h"
#include "trace.h"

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

// The route of a slot that holds `value`, or null to leave it.
const Route* RouteOf(std::uintptr_t value, bool host_module) {
  if (value == 0) return nullptr;
  for (unsigned i = 0; i < g_routes.count; ++i) {
    const Route& r = g_routes.at[i];
    if (!host_module && !r.every_module) continue;
    for (void* s : r.system)
      // cppcheck-suppress useStlAlgorithm ; the DLL links no runtime, and its loops stay plain
      if (s != nullptr && reinterpret_cast<std::uintptr_t>(s) == value) return &r;
  }
  return nullptr;
}

// What routing a module did, for the trace: the slots routed and the
// names they import, each once.
struct Routed {
  unsigned slots = 0;
  const char* names[sizeof g_routes.at / sizeof g_routes.at[0]];
  unsigned name_count = 0;
  void Add(const Route& r) {
    ++slots;
    for (unsigned i = 0; i < name_count; ++i)
      if (names[i] == r.name) return;
    names[name_count++] = r.name;
  }
};

// The modules traced so far: a module that the loader names again (in
// its list, then in a notification) gets a line again only for slots
// routed then.
const void* g_traced[512];
unsigned g_traced_count = 0;
bool TracedBefore(const void* base) {
  for (unsigned i = 0; i < g_traced_count; ++i)
    if (g_traced[i] == base) return true;
  if (g_traced_count < sizeof g_traced / sizeof g_traced[0]) g_traced[g_traced_count++] = base;
  return false;
}

// The module's line: what was done and why.
void TraceModule(const void* base, const wchar_t* path, unsigned length, bool host_module, const char* left,
                 const Routed& r) {
  if (TracedBefore(base) && r.slots == 0) return;
  proc::Trace t;
  t.Begin(path, length);
  if (left == nullptr && r.slots == 0) left = host_module ? "nothing served" : "a system module";
  if (left != nullptr) return t.Text("left alone: ").Text(left).End();
  t.Text(host_module ? "routed " : "a system module, routed ").Number(r.slots).Text(r.slots == 1 ? " slot:" : " slots:");
  for (unsigned i = 0; i < r.name_count; ++i) t.Text(i == 0 ? " " : ", ").Text(r.names[i]);
  t.End();
}

// Whether a loaded module is one of mirelo's own, which are left alone.
bool IsOurs(const void* base) {
  for (HMODULE m : g_routes.ours)
    // cppcheck-suppress useStlAlgorithm ; the DLL links no runtime, and its loops stay plain
    if (m != nullptr && static_cast<const void*>(m) == base) return true;
  return false;
}

// Whether `path` lies outside the system's folders: a module of the host.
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

// Routes the import slots of the module at `base`.
void RouteModule(void* module, bool host_module, const wchar_t* path, unsigned length) {
  const auto* base = static_cast<const std::uint8_t*>(module);
  Routed routed;
  if (base == nullptr) return;
  if (IsOurs(base)) {
    if (proc::Trace::On()) TraceModule(base, path, length, host_module, "mirelo's own", routed);
    return;
  }
  // Each read lies in the image, or in memory committed readable: an
  // import table that a bind in memory put elsewhere.
  std::uint32_t size = 0;  // the image's, once its headers are read
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  const auto at = [b](std::uint32_t rva) { return static_cast<std::uintptr_t>(static_cast<std::uint32_t>(b + rva)); };
  const auto read = [&](std::uint32_t rva, std::uint8_t* out, std::uint32_t n) {
    if (!Readable(base, size, at(rva), n)) return false;
    const auto* from = reinterpret_cast<const std::uint8_t*>(at(rva));
    for (std::uint32_t i = 0; i < n; ++i) out[i] = from[i];
    return true;
  };
  pe::running::Headers h;
  std::uint32_t count = 0;
  bool readable = pe::running::ReadHeaders(read, h);
  if (readable) {
    size = h.size_of_image;
    readable = pe::running::CountDescriptors(read, h, count);
  }
  for (std::uint32_t n = 0; readable && n < count; ++n) {
    pe::running::Descriptor d;
    if (!pe::running::ReadDescriptor(read, h, n, d)) break;
    const std::uint32_t lookup = d.lookup != 0 ? d.lookup : d.slots;
    for (std::uint32_t i = 0;; ++i) {
      const std::uintptr_t slot = at(d.slots + 4 * i), entry = at(lookup + 4 * i);
      if (!Readable(base, size, slot, 4) || !Readable(base, size, entry, 4)) break;
      auto* value = reinterpret_cast<std::uint32_t*>(slot);
      if (*value == 0) break;
      // An import by ordinal stays the system's, as bind leaves it.
      if (entry != slot && (*reinterpret_cast<const std::uint32_t*>(entry) & pe::kOrdinalFlag32) != 0) continue;
      if (const Route* to = RouteOf(*value, host_module)) {
        Put(value, to->ours);
        routed.Add(*to);
      }
    }
  }
  if (proc::Trace::On())
    TraceModule(base, path, length, host_module, readable ? nullptr : "its import table cannot be read", routed);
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
  const unsigned length = path.Length / sizeof(wchar_t);
  RouteModule(data->base, IsHostPath(path.Buffer, length), path.Buffer, length);
}

}  // namespace

void Refresh() {
  for (unsigned k = 0; k < kSystemCount; ++k) {
    // Each system module once it is loaded; none is unloaded.
    HMODULE& m = g_routes.system[k];
    if (m != nullptr || (m = GetModuleHandleA(mirelo::system_dlls::kAnswering[k])) == nullptr) continue;
    for (unsigned i = 0; i < g_routes.count; ++i)
      g_routes.at[i].system[k] = reinterpret_cast<void*>(GetProcAddress(m, g_routes.at[i].name));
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
    const unsigned length = path.Length / sizeof(wchar_t);
    RouteModule(entry->DllBase, entry->DllBase == main || IsHostPath(path.Buffer, length), path.Buffer, length);
  }
}

}  // namespace reach
