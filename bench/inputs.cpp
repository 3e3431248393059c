/*
 * Builds the benchmark inputs from fixed material, so that runs can be compared. The two prose
 * texts repeat a short passage until the requested size is reached and are then cut to it exactly.
 * The names are drawn from two fixed lists by a generator with a constant seed. Results are
 * returned by value and no state is kept between calls.
 */
#include "inputs.h"

#include <random>

namespace bench {
namespace {

// Code page 1257: a-macron E2, c-caron E8, e-macron E7, g-cedilla EC,
// i-macron EE, k-cedilla ED, l-cedilla EF, n-cedilla F2, s-caron F0,
// u-macron FB, z-caron FE; capitals 0x20 lower.
const char kLatvian[] =
    "R\xEE" "ga ir Latvijas galvaspils\xE7" "ta un liel\xE2" "k\xE2" " pils\xE7" "ta Baltijas valst\xEE" "s. "
    "T\xE2" " atrodas pie R\xEE" "gas l\xEE" "\xE8" "a, Daugavas gr\xEE" "v\xE2" ". Vecr\xEE" "ga ar "
    "saviem \xF0" "aurajiem ielu lokiem, bazn\xEE" "c\xE2" "m un nam\xEE" "tiem ir iek\xEF" "auta pasaules "
    "mantojuma sarakst\xE2" ". Vasar\xE2" " cilv\xE7" "ki brauc uz J\xFB" "rmalu, kur \xEC" "imenes "
    "pastaig\xE2" "jas gar j\xFB" "ru, bet zie\xEE" "m\xE2" " slido uz ezeriem un \xE7" "d karstu "
    "p\xEE" "r\xE2" "gu ar \xED" "imenu. ";

const char kEnglish[] =
    "The committee met on Tuesday to review the quarterly figures, which showed a modest rise in "
    "exports of timber and dairy products. Mr. B\xE7" "rzi\xF2\xF0" " presented the report and answered "
    "questions about shipping costs through the port of Riga. The next meeting is planned for "
    "the first week of the following month. ";

// The unit must not be empty, or the loop would never reach a nonzero size. A size of 0 gives an
// empty string.
std::string Repeat(const char* unit, std::size_t size) {
  std::string s;
  const std::string u(unit);
  while (s.size() < size) s += u;
  // The last copy usually runs over and is cut here, perhaps inside a word but never inside a
  // character, as each is one byte.
  s.resize(size);
  return s;
}

}  // namespace

std::string LatvianText(std::size_t size) { return Repeat(kLatvian, size); }
std::string MostlyAsciiText(std::size_t size) { return Repeat(kEnglish, size); }

std::vector<std::string> LatvianNames(std::size_t count) {
  const char* const given[] = {"J\xE2" "nis", "Anna", "\xC2" "ris", "\xC4" "rija", "Kristaps", "L\xEE" "ga",
                               "M\xE2" "rti\xF2\xF0", "Ilze", "Ed\xE2" "rs", "Dace", "\xD0" "tefans", "Inese",
                               "Oj\xE2" "rs", "Zane", "K\xE2" "rlis", "B\xE2" "rbala", "\xC7" "riks", "Gunta"};
  // Some literals are split because a hex escape takes in every hex digit after it: "\xC2"
  // followed directly by "boli" would read the b as part of the number.
  const char* const family[] = {"B\xE7" "rzi\xF2\xF0", "Kalni\xF2\xF0", "Ozoli\xF2\xF0", "Jansons", "Ozols",
                                "Liepa", "Kr\xFB" "mi\xF2" "\xF0", "Zari\xF2\xF0", "P\xEE" "pi\xF2\xF0", "Kl\xE2" "vi\xF2\xF0",
                                "\xC2" "boli\xF2\xF0", "V\xEE" "tols", "Lapi\xF2\xF0", "Ka\xED" "is", "Grava",
                                "Egl\xEE" "te", "Spr\xFB" "de", "\xD0" "mits"};
  std::mt19937 rng(1257);
  std::vector<std::string> names;
  names.reserve(count);
  // 18 is the length of both lists and must change with them. The family name comes first, and
  // with 324 possible pairs the default 2000 names must contain repeats.
  for (std::size_t i = 0; i < count; ++i)
    names.push_back(std::string(family[rng() % 18]) + " " + given[rng() % 18]);
  return names;
}

}  // namespace bench
