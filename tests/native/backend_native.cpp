// Native back end: the case tables call the core directly.
#include "api.h"
#include "mirelo/exports.h"

namespace mtest {

// Gives the shared tests an Api whose entries point straight at the mirelo functions.
const Api& api() {
  // Filled by position, so the order must follow the members of Api: entries of equal type could
  // be swapped without a compile error. Being static, the table outlives the call that returns a
  // reference to it.
  static const Api kCore = {
      "core",
      mirelo::GetUserDefaultLangID,
      mirelo::GetSystemDefaultLangID,
      mirelo::GetANSICharset,
      mirelo::GetLocaleInfoA,
      mirelo::CharUpperA,
      mirelo::CharLowerA,
      mirelo::CharUpperBuffA,
      mirelo::CharLowerBuffA,
      mirelo::IsCharAlphaA,
      mirelo::IsCharUpperA,
      mirelo::IsCharLowerA,
      mirelo::CharToOemA,
      mirelo::OemToCharA,
      mirelo::CharToOemBuffA,
      mirelo::OemToCharBuffA,
      mirelo::CompareStringA,
      mirelo::MultiByteToWideChar,
      mirelo::WideCharToMultiByte,
  };
  return kCore;
}

}  // namespace mtest
