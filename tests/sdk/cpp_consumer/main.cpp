// Uses the C++ runtime (strings, streams, exceptions, a thread) and
// mirelo.h, so that a missing libstdc++, libgcc or winpthread DLL shows.
#include <mirelo.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

int main() {
  std::vector<std::string> names = {"Ozols", "Apinis", "Kalnins"};
  std::thread sorter([&] {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return CompareStringA(0x0426, 0, a.c_str(), -1, b.c_str(), -1) == 1;
    });
  });
  sorter.join();
  try {
    throw std::runtime_error("caught");
  } catch (const std::exception& e) {
    std::cout << e.what() << "\n";
  }
  std::cout << "language 0x" << std::hex << GetUserDefaultLangID() << "\nsorted";
  for (const std::string& n : names) std::cout << " " << n;
  std::cout << std::endl;
  return 0;
}
