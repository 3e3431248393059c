// Both conversions with any bytes or units, counts, sizes and default
// byte: results within range, writes only inside what the call may write,
// the fast paths equal to the plain loops, and every byte string coming
// back unchanged through UTF-16. Then the bridge's routing of the same
// call with any code page and flags: mirelo's answer where mirelo.dll
// converts, else a stand-in system's, which gets the arguments unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "guarded.h"
#include "plain_and_fast.h"
#include "mirelo/exports.h"
#include "route.h"

namespace {

using mirelo::WCHAR;

int PickCount(FuzzedDataProvider& in, int len) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return -1;
    case 1: return len;
    case 2: return in.ConsumeIntegralInRange<int>(0, len);
    case 3: return in.ConsumeIntegralInRange<int>(-5, 0);
    default: return in.ConsumeIntegralInRange<int>(0, len + 8);
  }
}

// The stand-in system: it records the call and answers with a number of
// its own; mirelo's side counts its calls.
struct Seen {
  int system_calls = 0;
  int mirelo_calls = 0;
  std::uint32_t cp = 0, flags = 0;
  const void* src = nullptr;
  void* dst = nullptr;
  int n = 0, size = 0;
  const char* def = nullptr;
  mirelo::BOOL* used = nullptr;
};
Seen g_seen;
constexpr int kSystemAnswer = 0x51;

struct FuzzCalls {
  static int SystemMultiByteToWideChar(std::uint32_t cp, std::uint32_t f, const char* s, int n, WCHAR* w, int cch) {
    g_seen.system_calls++;
    g_seen.cp = cp, g_seen.flags = f, g_seen.src = s, g_seen.n = n, g_seen.dst = w, g_seen.size = cch;
    return kSystemAnswer;
  }
  static int SystemWideCharToMultiByte(std::uint32_t cp, std::uint32_t f, const WCHAR* w, int n, char* s, int cb,
                                       const char* d, mirelo::BOOL* u) {
    g_seen.system_calls++;
    g_seen.cp = cp, g_seen.flags = f, g_seen.src = w, g_seen.n = n, g_seen.dst = s, g_seen.size = cb;
    g_seen.def = d, g_seen.used = u;
    return kSystemAnswer;
  }
  static int MireloMultiByteToWideChar(std::uint32_t cp, std::uint32_t f, const char* s, int n, WCHAR* w, int cch) {
    g_seen.mirelo_calls++;
    return mirelo::MultiByteToWideChar(cp, f, s, n, w, cch);
  }
  static int MireloWideCharToMultiByte(std::uint32_t cp, std::uint32_t f, const WCHAR* w, int n, char* s, int cb,
                                       const char* d, mirelo::BOOL* u) {
    g_seen.mirelo_calls++;
    return mirelo::WideCharToMultiByte(cp, f, w, n, s, cb, d, u);
  }
};

// Checks the bridge's answer `r` to a call with `cp` and `flags`: mirelo's
// (`mirelo_answer`, from the same call with 3 taken as 1257) where it
// converts, else the stand-in's with the arguments as given.
void CheckRoute(std::uint32_t cp, std::uint32_t flags, int r, int mirelo_answer, const void* src, void* dst,
                int n, int size) {
  if (mirelo::bridge::MireloConverts(cp)) {
    MFUZZ_CHECK(g_seen.mirelo_calls == 1 && g_seen.system_calls == 0 && r == mirelo_answer);
    return;
  }
  MFUZZ_CHECK(g_seen.mirelo_calls == 0 && g_seen.system_calls == 1 && r == kSystemAnswer);
  MFUZZ_CHECK(g_seen.cp == cp && g_seen.flags == flags && g_seen.src == src && g_seen.dst == dst && g_seen.n == n &&
              g_seen.size == size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool to_wide = in.ConsumeBool();
  const std::uint32_t cp = in.ConsumeBool() ? (in.ConsumeBool() ? 0u : 1257u) : in.ConsumeIntegral<std::uint32_t>();
  const bool served = cp == 0 || cp == 1257;
  const char def_byte = in.ConsumeIntegral<char>();
  const bool with_def = in.ConsumeBool();
  const bool with_flag = in.ConsumeBool();
  // The bridge's call: code pages 0 to 65535, the three that mirelo takes
  // often, and any flags.
  const std::uint32_t route_cp =
      in.ConsumeBool() ? std::uint32_t{in.PickValueInArray({0u, 3u, 1257u})} : in.ConsumeIntegral<std::uint16_t>();
  const std::uint32_t route_flags = in.ConsumeBool() ? 0u : in.ConsumeIntegral<std::uint32_t>();

  if (to_wide) {
    std::vector<char> src = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<std::size_t>(0, 300));
    const int len = static_cast<int>(src.size());
    const int cb = PickCount(in, len);
    const int cch = PickCount(in, len + 2);
    // A -1 source needs its zero byte; counts past the bytes are cut to them.
    src.push_back(0);
    const int cb_safe = cb > len ? len : cb;
    const std::size_t room = cch > 0 ? static_cast<std::size_t>(cch) : 0;
    mfuzz::Canaried<WCHAR> out(room, 0xCCCC), plain(room, 0xCCCC);
    const int r = mirelo::MultiByteToWideChar(cp, 0, src.data(), cb_safe, cch ? out.data() : nullptr, cch);
    {
      mfuzz::Canaried<WCHAR> routed(room, 0xCCCC), direct(room, 0xCCCC);
      g_seen = Seen{};
      const int rr = mirelo::bridge::MultiByteToWideChar<FuzzCalls>(route_cp, route_flags, src.data(), cb_safe,
                                                                     cch ? routed.data() : nullptr, cch);
      const int rd = mirelo::MultiByteToWideChar(mirelo::bridge::MireloCodePage(route_cp), route_flags, src.data(),
                                                 cb_safe, cch ? direct.data() : nullptr, cch);
      CheckRoute(route_cp, route_flags, rr, rd, src.data(), cch ? routed.data() : nullptr, cb_safe, cch);
      for (std::size_t i = 0; mirelo::bridge::MireloConverts(route_cp) && i < room; ++i)
        MFUZZ_CHECK(routed[i] == direct[i]);
    }
    if (!served) {
      MFUZZ_CHECK(r == 0 && out.OnlyWritten(0));
      return 0;
    }
    const int rp = mirelo::MultiByteToWideCharPlain(src.data(), cb_safe, cch ? plain.data() : nullptr, cch);
    MFUZZ_CHECK(r == rp);
    MFUZZ_CHECK(r >= 0 && r <= len + 1);
    MFUZZ_CHECK(out.OnlyWritten(cch ? static_cast<std::size_t>(r) : 0));
    for (int i = 0; cch && i < r; ++i) MFUZZ_CHECK(out[static_cast<std::size_t>(i)] == plain[static_cast<std::size_t>(i)]);
    // Round trip: the units written come back as the same bytes.
    if (cch > 0 && r > 0) {
      mfuzz::Canaried<char> back(static_cast<std::size_t>(r), 'x');
      mirelo::BOOL used = 7;
      const int rb = mirelo::WideCharToMultiByte(cp, 0, out.data(), r, back.data(), r, nullptr, &used);
      MFUZZ_CHECK(rb == r && used == 0 && back.OnlyWritten(static_cast<std::size_t>(r)));
      for (int i = 0; i < r; ++i) MFUZZ_CHECK(back[static_cast<std::size_t>(i)] == src[static_cast<std::size_t>(i)]);
    }
    return 0;
  }

  std::vector<WCHAR> src;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  for (std::size_t i = 0; i < n && in.remaining_bytes() >= 2; ++i) {
    WCHAR w = in.ConsumeIntegral<std::uint16_t>();
    if (in.ConsumeBool()) w = static_cast<WCHAR>(w & 0x7F);  // plenty of ASCII
    src.push_back(w);
  }
  const int len = static_cast<int>(src.size());
  const int cch_src = PickCount(in, len);
  const int cch = cch_src > len ? len : cch_src;
  const int cb = PickCount(in, len + 2);
  src.push_back(0);
  const std::size_t room = cb > 0 ? static_cast<std::size_t>(cb) : 0;
  mfuzz::Canaried<char> out(room, 'x'), plain(room, 'x');
  const char def[1] = {def_byte};
  mirelo::BOOL used = 7, used_plain = 7;
  const int r = mirelo::WideCharToMultiByte(cp, 0, src.data(), cch, cb ? out.data() : nullptr, cb,
                                            with_def ? def : nullptr, with_flag ? &used : nullptr);
  {
    mfuzz::Canaried<char> routed(room, 'x'), direct(room, 'x');
    mirelo::BOOL used_routed = 7, used_direct = 7;
    g_seen = Seen{};
    const int rr = mirelo::bridge::WideCharToMultiByte<FuzzCalls>(
        route_cp, route_flags, src.data(), cch, cb ? routed.data() : nullptr, cb, with_def ? def : nullptr,
        with_flag ? &used_routed : nullptr);
    const int rd = mirelo::WideCharToMultiByte(mirelo::bridge::MireloCodePage(route_cp), route_flags, src.data(), cch,
                                               cb ? direct.data() : nullptr, cb, with_def ? def : nullptr,
                                               with_flag ? &used_direct : nullptr);
    CheckRoute(route_cp, route_flags, rr, rd, src.data(), cb ? routed.data() : nullptr, cch, cb);
    if (mirelo::bridge::MireloConverts(route_cp)) {
      MFUZZ_CHECK(used_routed == used_direct);
      for (std::size_t i = 0; i < room; ++i) MFUZZ_CHECK(routed[i] == direct[i]);
    } else {
      MFUZZ_CHECK(g_seen.def == (with_def ? def : nullptr) && g_seen.used == (with_flag ? &used_routed : nullptr));
    }
  }
  if (!served) {
    MFUZZ_CHECK(r == 0 && out.OnlyWritten(0) && used == 7);
    return 0;
  }
  const int rp = mirelo::WideCharToMultiBytePlain(src.data(), cch, cb ? plain.data() : nullptr, cb,
                                                  with_def ? def : nullptr, with_flag ? &used_plain : nullptr);
  MFUZZ_CHECK(r == rp && used == used_plain);
  MFUZZ_CHECK(r >= 0 && r <= len + 1);
  MFUZZ_CHECK(!with_flag || used == 0 || used == -1);
  MFUZZ_CHECK(out.OnlyWritten(cb ? static_cast<std::size_t>(r) : 0));
  for (int i = 0; cb && i < r; ++i) MFUZZ_CHECK(out[static_cast<std::size_t>(i)] == plain[static_cast<std::size_t>(i)]);
  return 0;
}
