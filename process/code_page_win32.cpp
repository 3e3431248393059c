// The Latvian code page for a process started suspended: the resource
// tree that pe/resource_tree.h builds from its image, written into memory
// that the process owns, and its image's resource directory pointed at
// it before the system's start-up reads the manifest.
#include <windows.h>

#include "handover.h"
#include "resource_tree.h"

namespace proc {

bool GiveCodePage(void* process, std::uint32_t base) {
  const ImageIn read{process, base};
  pe::running::Headers h;
  if (!pe::running::ReadHeaders(read, h) || !h.HasDirectory(pe::kDirResource)) return false;
  const std::uint32_t room = pe::running::BuildCodePageTree(read, h, 0, nullptr, 0);
  if (room == 0) return false;
  auto* tree = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, room, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  void* at = tree != nullptr ? VirtualAllocEx(process, nullptr, room, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr;
  // The tree's RVA, modulo 2^32 when it lies below the image.
  const auto rva = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(at) - base);
  const std::uint32_t size = at != nullptr ? pe::running::BuildCodePageTree(read, h, rva, tree, room) : 0;
  SIZE_T put = 0;
  DWORD old = 0, ignored = 0;
  bool ok = size != 0 && size <= room && WriteProcessMemory(process, at, tree, size, &put) && put == size &&
            VirtualProtectEx(process, at, size, PAGE_READONLY, &old);
  if (ok) {
    const std::uint32_t entry[2] = {rva, size};
    void* const field = reinterpret_cast<void*>(static_cast<std::uintptr_t>(base + h.DirectoryAt(pe::kDirResource)));
    ok = VirtualProtectEx(process, field, sizeof entry, PAGE_READWRITE, &old) &&
         WriteProcessMemory(process, field, entry, sizeof entry, &put) && put == sizeof entry;
    VirtualProtectEx(process, field, sizeof entry, old, &ignored);
  }
  if (!ok && at != nullptr) VirtualFreeEx(process, at, 0, MEM_RELEASE);
  if (tree != nullptr) VirtualFree(tree, 0, MEM_RELEASE);
  return ok;
}

}  // namespace proc
