// Inputs of every length 0-64 (and some longer), checked on either back end
// against plain models written here from the rules, and inputs that end
// exactly before an inaccessible page at every alignment: the fast paths
// must read no block that crosses into it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api.h"
#include "guard.h"
#include "oracle.h"

namespace mtest {
namespace {

WCHAR UnitOf(unsigned char b) {
  if (b == 0xA1) return 0xF8FC;
  if (b == 0xA5) return 0xF8FD;
  return oracle::kCp1257[b] == 0xFFFF ? b : static_cast<WCHAR>(oracle::kCp1257[b]);
}

// Byte for unit w, or -1 when code page 1257 lacks it.
int ByteOf(WCHAR w) {
  for (int b = 0; b < 256; ++b)
    if (UnitOf(static_cast<unsigned char>(b)) == w) return b;
  return -1;
}

std::vector<int> Lengths() {
  std::vector<int> v;
  for (int n = 0; n <= 64; ++n) v.push_back(n);
  for (int n : {95, 96, 97, 127, 128, 129, 255, 300, 1000}) v.push_back(n);
  return v;
}

TEST(Edges, MultiByteToWideCharAtEveryLength) {
  std::mt19937 engine(1);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  for (int len : Lengths()) {
    for (int variant = 0; variant < 4; ++variant) {
      // Text: ASCII only, with high bytes, with zero bytes inside.
      std::string s;
      for (int i = 0; i < len; ++i) {
        unsigned v = rng();
        char c = static_cast<char>(variant == 0 ? 0x20 + v % 0x5F : v);
        if (variant < 3 && c == 0) c = 'z';
        if (variant == 3 && v % 23 == 0) c = 0;
        s += c;
      }
      for (int cb : {-1, len, len / 2, len + 1 > 0 ? len : 0}) {
        if (cb == 0 && len != 0) continue;
        for (int cch : {0, len + 1, len, len - 1, 1, 16, 17, 33}) {
          if (cch < 0) continue;
          std::string src = s + std::string(1, '\0');  // bytes past cb are never read when cb >= 0
          // Model: the plain walk.
          std::vector<WCHAR> want(1100, 0xCCCC);
          int n = 0;
          while ((cb > n || cb == -1) && (cch == 0 || cch > n)) {
            const unsigned char b = static_cast<unsigned char>(src[static_cast<size_t>(n)]);
            if (cch != 0) want[static_cast<size_t>(n)] = UnitOf(b);
            ++n;
            if (b == 0 && cb == -1) break;
          }
          std::vector<WCHAR> got(1100, 0xCCCC);
          ASSERT_EQ(api().MultiByteToWideChar(1257, 0, src.data(), cb, cch ? got.data() : nullptr, cch), n)
              << "len " << len << " variant " << variant << " cb " << cb << " cch " << cch;
          ASSERT_EQ(got, want) << "len " << len << " variant " << variant << " cb " << cb << " cch " << cch;
        }
      }
    }
  }
}

TEST(Edges, WideCharToMultiByteAtEveryLength) {
  std::mt19937 engine(2);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  const WCHAR pool[] = {'a', 'Z', ' ', 0x0101, 0x0161, 0x20AC, 0xF8FD, 0x0430, 0xD83D, 0x00A0, 0x02D9, 0x007F};
  static const char kStar[] = "*";
  for (int len : Lengths()) {
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<WCHAR> s;
      for (int i = 0; i < len; ++i) {
        WCHAR w = variant == 0 ? static_cast<WCHAR>('a' + rng() % 26) : pool[rng() % (sizeof pool / 2)];
        if (variant == 2 && rng() % 17 == 0) w = 0;
        s.push_back(w);
      }
      s.push_back(0);
      for (int cch : {-1, len, len / 2}) {
        if (cch == 0 && len != 0) continue;
        for (int cb : {0, len + 1, len, len - 1, 1, 8, 9, 33}) {
          if (cb < 0) continue;
          for (const char* def : {static_cast<const char*>(nullptr), kStar}) {
            std::vector<char> want(1100, 'x');
            bool used = false;
            int n = 0;
            while ((cch > n || cch == -1) && (cb == 0 || cb > n)) {
              const WCHAR w = s[static_cast<size_t>(n)];
              if (cb != 0) {
                const int b = ByteOf(w);
                if (b >= 0) {
                  want[static_cast<size_t>(n)] = static_cast<char>(b);
                } else {
                  want[static_cast<size_t>(n)] = def ? *def : '?';
                  used = true;
                }
              }
              ++n;
              if (w == 0 && cch == -1) break;
            }
            std::vector<char> got(1100, 'x');
            BOOL flag = 7;
            ASSERT_EQ(api().WideCharToMultiByte(0, 0, s.data(), cch, cb ? got.data() : nullptr, cb, def, &flag), n)
                << "len " << len << " variant " << variant << " cch " << cch << " cb " << cb;
            ASSERT_EQ(got, want) << "len " << len << " variant " << variant << " cch " << cch << " cb " << cb;
            ASSERT_EQ(flag, used ? -1 : 0) << "len " << len << " variant " << variant;
          }
        }
      }
    }
  }
}

// Pairs of strings equal over a long prefix, then differing, with hyphens,
// apostrophes, case and zero bytes near the block boundaries.
TEST(Edges, CompareStringOnLongEqualPrefixes) {
  std::mt19937 engine(3);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  const char tail_pool[] = {'a', 'A', '-', '\'', 'b', 0, 'c', '-'};
  for (int len : Lengths()) {
    for (int trial = 0; trial < 30; ++trial) {
      std::string prefix;
      for (int i = 0; i < len; ++i) {
        const unsigned v = rng() % 40;
        prefix += v == 0 ? '-' : v == 1 ? '\'' : static_cast<char>('a' + v % 26);
      }
      std::string a = prefix, b = prefix;
      for (int k = 0; k < 3; ++k) {
        a += tail_pool[rng() % sizeof tail_pool];
        b += tail_pool[rng() % sizeof tail_pool];
      }
      const int n = static_cast<int>(a.size());
      for (DWORD flags : {0u, 1u, 0x1000u, 0x1001u}) {
        for (int na : {-1, n, n - 1, len}) {
          for (int nb : {-1, n, n - 2 > 0 ? n - 2 : 0}) {
            // The other back end's verdict is checked against the mirror and against the
            // same comparison with the prefix cut off (equal prefixes never decide).
            const int r = api().CompareStringA(0, flags, a.c_str(), na, b.c_str(), nb);
            ASSERT_EQ(api().CompareStringA(0, flags, b.c_str(), nb, a.c_str(), na), 4 - r);
            if (na >= len && nb >= len && flags & 0x1000u) {
              // Under string sort an equal prefix passes by byte for byte.
              const int ra = na < 0 ? -1 : na - len, rb = nb < 0 ? -1 : nb - len;
              ASSERT_EQ(api().CompareStringA(0, flags, a.c_str() + len, ra, b.c_str() + len, rb), r)
                  << "len " << len << " \"" << a << "\" " << na << " \"" << b << "\" " << nb;
            }
          }
        }
      }
    }
  }
}

// The byte maps at lengths on both sides of each change of kernel (blocks
// of 16, 32 and 64 bytes; at AVX2 the plan of rows for a call of 256 bytes
// or more, or past a walk's first 80), against each byte mapped alone,
// which the plain steps take (and for the case maps, code page 1251).
TEST(Edges, ByteMapsAtEveryLength) {
  unsigned char to_oem[256], from_oem[256];
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    char d = 0;
    ASSERT_EQ(api().CharToOemBuffA(&c, &d, 1), -1);
    to_oem[b] = static_cast<unsigned char>(d);
    ASSERT_EQ(api().OemToCharBuffA(&c, &d, 1), -1);
    from_oem[b] = static_cast<unsigned char>(d);
  }
  const struct {
    const char* name;
    const unsigned char* map;
    std::function<bool(std::string& s)> buff, to_zero;  // in place; true when the call answered as it should
  } maps[] = {
      {"upper", oracle::kCp1251Upper,
       [](std::string& s) { return api().CharUpperBuffA(s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size()); },
       [](std::string& s) { return api().CharUpperA(s.data()) == s.data(); }},
      {"lower", oracle::kCp1251Lower,
       [](std::string& s) { return api().CharLowerBuffA(s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size()); },
       [](std::string& s) { return api().CharLowerA(s.data()) == s.data(); }},
      {"to oem", to_oem,
       [](std::string& s) {
         std::string d(s.size() + 1, 'x');
         const bool ok = api().CharToOemBuffA(s.data(), d.data(), static_cast<int>(s.size())) == -1 && d.back() == 'x';
         s = d.substr(0, s.size());
         return ok;
       },
       [](std::string& s) { return api().CharToOemA(s.data(), s.data()) == -1; }},
      {"from oem", from_oem,
       [](std::string& s) {
         std::string d(s.size() + 1, 'x');
         const bool ok = api().OemToCharBuffA(s.data(), d.data(), static_cast<int>(s.size())) == -1 && d.back() == 'x';
         s = d.substr(0, s.size());
         return ok;
       },
       [](std::string& s) { return api().OemToCharA(s.data(), s.data()) == -1; }},
  };
  std::vector<int> lengths = Lengths();
  for (int n : {79, 80, 81, 143, 144, 145, 256, 257, 319, 320, 4099}) lengths.push_back(n);
  std::mt19937 engine(3);
  for (int len : lengths) {
    // Every byte value, and the same without zeros for the walks.
    std::string any, nonzero;
    for (int i = 0; i < len; ++i) {
      any += static_cast<char>(engine());
      nonzero += static_cast<char>(1 + engine() % 255);
    }
    for (const auto& m : maps) {
      auto model = [&m](std::string s) {
        for (char& c : s) c = static_cast<char>(m.map[static_cast<unsigned char>(c)]);
        return s;
      };
      std::string got = any;
      ASSERT_TRUE(m.buff(got)) << m.name << " " << len;
      ASSERT_EQ(got, model(any)) << m.name << " " << len;
      got = nonzero;  // its zero byte stays
      ASSERT_TRUE(m.to_zero(got)) << m.name << " " << len;
      ASSERT_EQ(got, model(nonzero)) << m.name << " " << len;
      ASSERT_EQ(got.c_str()[len], '\0');
    }
  }
}

TEST(Edges, InputsEndingAtAnInaccessiblePage) {
  GuardedPage page, destination;
  std::vector<WCHAR> wide(200);
  std::vector<char> bytes(200);
  for (std::size_t len = 0; len <= 130; ++len) {
    std::string text;  // len bytes and the zero byte
    for (std::size_t i = 0; i < len; ++i) text += static_cast<char>(i % 3 ? 'a' + i % 26 : 0xE2);
    text += '\0';
    const int n = static_cast<int>(len);

    // Zero-terminated: the zero byte is the last readable byte.
    char* s = page.EndMinus(len + 1);
    std::memcpy(s, text.data(), len + 1);
    ASSERT_EQ(api().MultiByteToWideChar(0, 0, s, -1, wide.data(), 200), n + 1) << len;
    ASSERT_EQ(api().MultiByteToWideChar(0, 0, s, -1, nullptr, 0), n + 1) << len;
    for (DWORD flags : {0u, 1u, 0x1000u}) {
      ASSERT_EQ(api().CompareStringA(0, flags, s, -1, text.c_str(), -1), 2) << len;
      ASSERT_EQ(api().CompareStringA(0, flags, text.c_str(), -1, s, -1), 2) << len;
      ASSERT_EQ(api().CompareStringA(0, flags, s, -1, s, -1), 2) << len;
    }

    // Counted: the last counted byte is the last readable byte.
    char* counted = page.EndMinus(len);
    std::memcpy(counted, text.data(), len);
    ASSERT_EQ(api().MultiByteToWideChar(0, 0, counted, n, wide.data(), 200), n) << len;
    ASSERT_EQ(api().CompareStringA(0, 0, counted, n, counted, n), 2) << len;
    ASSERT_EQ(api().CompareStringA(0, 0x1000, counted, n, text.c_str(), -1), 2) << len;
    ASSERT_EQ(api().CharUpperBuffA(counted, n), n);
    ASSERT_EQ(api().CharToOemBuffA(counted, bytes.data(), n), -1);

    // The byte maps' string forms read to the zero byte, the last readable
    // one, and give what their Buff forms give on the same bytes; a
    // destination that ends at the page takes the last byte and no more.
    std::string upper = text, oem(len + 1, 'x');
    ASSERT_EQ(api().CharUpperBuffA(upper.data(), n), n);
    ASSERT_EQ(api().CharToOemBuffA(text.data(), oem.data(), n), -1);
    std::memcpy(s, text.data(), len + 1);
    ASSERT_EQ(api().CharUpperA(s), s);
    ASSERT_EQ(std::string(s, len + 1), upper) << len;
    ASSERT_EQ(api().CharLowerA(s), s);
    std::memcpy(s, text.data(), len + 1);
    char* d = destination.EndMinus(len + 1);
    d[len] = 'x';
    ASSERT_EQ(api().CharToOemA(s, d), -1);
    ASSERT_EQ(std::string(d, len + 1), oem) << len;
    ASSERT_EQ(api().OemToCharA(s, d), -1);
    ASSERT_EQ(api().OemToCharBuffA(counted, destination.EndMinus(len), n), -1);
    ASSERT_EQ(api().CharLowerBuffA(counted, n), n);

    // Units that end with their zero unit as the last readable bytes.
    if (len <= 60) {
      WCHAR* w = reinterpret_cast<WCHAR*>(page.EndMinus(2 * (len + 1)));
      for (std::size_t i = 0; i < len; ++i) w[i] = static_cast<WCHAR>(i % 4 ? 'a' + i % 26 : 0x0101);
      w[len] = 0;
      BOOL used = 7;
      ASSERT_EQ(api().WideCharToMultiByte(0, 0, w, -1, bytes.data(), 200, nullptr, &used), n + 1) << len;
      ASSERT_EQ(used, 0);
      ASSERT_EQ(api().WideCharToMultiByte(0, 0, w, -1, nullptr, 0, nullptr, &used), n + 1) << len;
      ASSERT_EQ(api().WideCharToMultiByte(0, 0, w, n, bytes.data(), 200, nullptr, nullptr), n) << len;
    }
  }
  // Odd addresses too: units at every byte offset from the page's end.
  for (std::size_t off = 2; off < 80; ++off) {
    char* p = page.EndMinus(off);
    std::memset(p, 'b', off);
    if (off % 2 == 0) {
      WCHAR* w = reinterpret_cast<WCHAR*>(p);
      w[off / 2 - 1] = 0;
      ASSERT_EQ(api().WideCharToMultiByte(0, 0, w, -1, bytes.data(), 200, nullptr, nullptr),
                static_cast<int>(off / 2)) << off;
    }
    std::memset(p, 'b', off);
    p[off - 1] = 0;
    ASSERT_EQ(api().MultiByteToWideChar(0, 0, p, -1, wide.data(), 200), static_cast<int>(off)) << off;
  }
}

}  // namespace
}  // namespace mtest
