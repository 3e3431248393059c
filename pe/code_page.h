// The Latvian code page in a bound file: the resource tree that
// resource_tree.h builds, for the file as the loader will map it, which
// bind puts in its section and points the resource directory at.
#pragma once

#include <cstdint>

#include "image.h"

namespace pe {

// The tree for the program `img` standing at `rva` of its bound image:
// its own resources where they are, and the process manifest asking for
// the Latvian locale's code pages. Empty where its tree or manifest cannot
// take the setting, or `img` is a DLL, whose manifest sets no process's
// code page. Its size is the same at any RVA.
Bytes CodePageResources(const Image& img, View file, std::uint32_t rva);

}  // namespace pe
