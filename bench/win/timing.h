// What every group of the Windows benchmark host shares: the module under
// measurement (mirelo.dll or a copy capped at one level), the timing loops
// and the rows they print.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inputs.h"

namespace winbench {

using MultiByteToWideCharFn = int(WINAPI*)(UINT, DWORD, const char*, int, WCHAR*, int);
using WideCharToMultiByteFn = int(WINAPI*)(UINT, DWORD, const WCHAR*, int, char*, int, const char*, BOOL*);
using LangFn = WORD(WINAPI*)();
using CharsetFn = UINT(WINAPI*)();
using GetLocaleInfoFn = int(WINAPI*)(LCID, LCTYPE, char*, int);
using CompareStringFn = int(WINAPI*)(LCID, DWORD, const char*, int, const char*, int);
using CharMapFn = char*(WINAPI*)(char*);
using BuffMapFn = DWORD(WINAPI*)(char*, DWORD);
using IsCharFn = BOOL(WINAPI*)(CHAR);
using OemFn = BOOL(WINAPI*)(const char*, char*);
using OemBuffFn = BOOL(WINAPI*)(const char*, char*, DWORD);

// The same export from mirelo.dll and from the system.
struct Pair {
  FARPROC mirelo;
  FARPROC system;
};

// The module whose exports the rows time, the file it was loaded from and
// the level of vector kernels that it runs at (named in every row).
struct Measured {
  const char* file;
  const char* level;
  double map_target;    // what a byte map of 4 KiB or more must reach beside the plain loop
  double widen_target;  // what MultiByteToWideChar must reach beside the widening copy (none: 0)
};
inline Measured g_measured;
inline HMODULE g_mirelo, g_kernel32, g_user32;

inline Pair Bind(const char* name, HMODULE system_module) {
  Pair p{GetProcAddress(g_mirelo, name), system_module ? GetProcAddress(system_module, name) : nullptr};
  if (p.mirelo == nullptr) {
    std::fprintf(stderr, "%s lacks %s\n", g_measured.file, name);
    std::exit(1);
  }
  return p;
}

template <typename Fn>
inline Fn As(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
}

inline double Now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

inline volatile long long g_sink;

// Runs of work() that take at least `seconds` together.
template <typename Work>
long long Calibrate(Work work, double seconds) {
  long long reps = 1;
  for (;;) {
    double t0 = Now();
    for (long long i = 0; i < reps; ++i) g_sink = g_sink + work();
    double dt = Now() - t0;
    if (dt > seconds) return reps;
    reps *= dt < seconds / 10 ? 10 : 2;
  }
}

// Nanoseconds per run of work() in `reps` runs.
template <typename Work>
double Round(Work work, long long reps) {
  double t0 = Now();
  for (long long i = 0; i < reps; ++i) g_sink = g_sink + work();
  return (Now() - t0) / static_cast<double>(reps) * 1e9;
}

// Nanoseconds per run of work(): the best of several rounds of ~20 ms.
template <typename Work>
double Time(Work work) {
  const long long reps = Calibrate(work, 0.02);
  double best = 1e30;
  for (int round = 0; round < 5; ++round) best = std::min(best, Round(work, reps));
  return best;
}

// Nanoseconds per run of work(0) and of work(1) into ns[0] and ns[1]: the
// rounds of the two alternate, so that a slow spell of the machine falls on
// both and not on one alone, and each keeps its best round.
template <typename Work>
void TimeBoth(double ns[2], Work work) {
  long long reps[2];
  for (int k = 0; k < 2; ++k) {
    reps[k] = Calibrate([&] { return work(k); }, 0.01);
    ns[k] = 1e30;
  }
  for (int round = 0; round < 9; ++round)
    for (int k = 0; k < 2; ++k) ns[k] = std::min(ns[k], Round([&] { return work(k); }, reps[k]));
}

// Prints one row; `target` is the ratio other/mirelo that the row must
// reach (none when <= 0).
void Row(const char* fn, const char* workload, double system_ns, double mirelo_ns, double target,
         const char* against = "system");

struct Inputs {
  std::string latvian = bench::LatvianText();
  std::string ascii = bench::MostlyAsciiText();
  std::string high;  // every byte above 0x7F: text with only non-ASCII characters
  std::vector<std::string> names = bench::LatvianNames();
  std::vector<WCHAR> wide_latvian, wide_latvian4k, wide_ascii, wide_high;
  Inputs() {
    for (size_t i = 0; i < 64 * 1024; ++i) high += static_cast<char>(0x80 + (i * 7) % 128);
  }
};

// The groups of rows (bench_host.cpp, bench_maps.cpp).
void Identity();
void Locale();
void Conversions(Inputs& in);
void Bridge(Inputs& in);
void Comparison(const Inputs& in);
void Characters(const Inputs& in);

}  // namespace winbench
