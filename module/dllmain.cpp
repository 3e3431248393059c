// DLL entry point. The loader calls it one notification at a time; each
// reason goes to its own step, and every step answers the loader with 1.
#include "mirelo/core.h"
#include "mirelo/exports.h"

namespace {

enum : unsigned {
  kProcessDetach = 0,
  kProcessAttach = 1,
  kThreadAttach = 2,
  kThreadDetach = 3,
};

}  // namespace

extern "C" int MIRELO_API DllMainCRTStartup(void* /*module*/, unsigned reason, void* /*reserved*/) {
  switch (reason) {
    case kProcessDetach:
      mirelo::ReleaseWideLookupText();
      break;
    case kProcessAttach:  // the exports need no start-up
    case kThreadAttach:
    case kThreadDetach:
    default:
      break;
  }
  return 1;
}
