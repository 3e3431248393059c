// Where a started process's image stands: the image base in its process
// environment block, which ntdll's NtQueryInformationProcess finds, and
// the reading of that image.
#include <windows.h>

#include "handover.h"

namespace proc {

bool ImageBase(void* process, std::uint32_t& base) {
  struct BasicInformation {
    LONG exit_status;
    void* peb;
    ULONG_PTR affinity;
    LONG priority;
    ULONG_PTR pid;
    ULONG_PTR parent;
  } info{};
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kProcessBasicInformation = 0;
  constexpr std::uintptr_t kImageBaseInPeb = 8;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const FARPROC query_at = ntdll != nullptr ? GetProcAddress(ntdll, "NtQueryInformationProcess") : nullptr;
  ULONG got = 0;
  std::uint32_t image = 0;
  SIZE_T read = 0;
  if (query_at == nullptr ||
      reinterpret_cast<Query>(reinterpret_cast<void*>(query_at))(process, kProcessBasicInformation, &info, sizeof info,
                                                             &got) < 0 ||
      !ReadProcessMemory(process, reinterpret_cast<const std::uint8_t*>(info.peb) + kImageBaseInPeb, &image,
                         sizeof image, &read) ||
      read != sizeof image)
    return false;
  base = image;
  return true;
}

bool ImageIn::operator()(std::uint32_t rva, std::uint8_t* out, std::uint32_t size) const {
  SIZE_T got = 0;
  const auto at = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(base + rva));
  return ReadProcessMemory(process, reinterpret_cast<const void*>(at), out, size, &got) && got == size;
}

}  // namespace proc
