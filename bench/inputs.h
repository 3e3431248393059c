// Realistic inputs shared by the benchmarks: Latvian prose in code page
// 1257, mostly-ASCII text, and a list of Latvian names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// About 64 KiB of Latvian prose (roughly one byte in ten above 0x7F).
std::string LatvianText(std::size_t size = 64 * 1024);
// About 64 KiB of English prose with an occasional Latvian name.
std::string MostlyAsciiText(std::size_t size = 64 * 1024);
// count names: given names and family names of Latvia, in code page 1257.
std::vector<std::string> LatvianNames(std::size_t count = 2000);

}  // namespace bench
