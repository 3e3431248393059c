// The system's DLLs whose exports mirelo answers in their place: those a
// host imports the served names from, which bind and run rewrite, and
// those that hold the system's own functions of those names, which the
// reach DLL looks them up in. Plain constants; the tool and the reach DLL,
// which links no runtime, both read them.
#pragma once

namespace mirelo::system_dlls {

inline constexpr const char kKernel32[] = "kernel32.dll";
inline constexpr const char kKernelBase[] = "kernelbase.dll";  // kernel32's own functions on newer systems
inline constexpr const char kUser32[] = "user32.dll";

// Where a host's import table names the served names.
inline constexpr const char* const kImportedFrom[] = {kKernel32, kUser32};
// Where the system answers them, in the order that the reach DLL keeps
// their addresses.
inline constexpr const char* const kAnswering[] = {kKernel32, kKernelBase, kUser32};
inline constexpr unsigned kAnsweringCount = sizeof kAnswering / sizeof kAnswering[0];

}  // namespace mirelo::system_dlls
