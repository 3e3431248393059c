// A process started suspended, as mirelo.exe and mirelo-reach.dll both
// take it: where its image stands, and the plan handed to it. Windows,
// kernel32 and ntdll alone, no runtime.
#pragma once

#include <cstdint>

#include "reach_plan.h"

namespace proc {

// The image base of the process `process`, from its process environment
// block; false when the system does not tell it.
bool ImageBase(void* process, std::uint32_t& base);

// Reads `size` bytes at `rva` of the image at `base` in `process`, the RVA
// taken modulo 2^32; as pe/running_image.h's readers take a read.
struct ImageIn {
  void* process;
  std::uint32_t base;
  bool operator()(std::uint32_t rva, std::uint8_t* out, std::uint32_t size) const;
};

// Gives the process `process`, whose image stands at `base` and has not
// started, the Latvian code page: a resource tree whose manifest asks for
// it (pe/resource_tree.h), written into memory of its own and named by
// its image's resource directory. False, with the process as it was,
// where the image's tree or manifest cannot take it or the system does
// not let it.
bool GiveCodePage(void* process, std::uint32_t base);

// The plan goes to the process `pid` in a mapping of this name followed by
// the decimal pid; `out` takes at least kPlanNameRoom units.
constexpr unsigned kPlanNameRoom = 40;
void PlanName(std::uint32_t pid, wchar_t* out);

// Hands `plan` to the suspended process `process` (whose id is `pid`):
// a mapping of the plan's name that the process holds a handle of. False
// when the system does not let it; the process then runs without a plan.
bool HandOver(void* process, std::uint32_t pid, const ReachPlan& plan);

// The plan handed to this process, into `plan`; false when there is none.
// The handle of its mapping is closed.
bool TakePlan(ReachPlan& plan);

}  // namespace proc
