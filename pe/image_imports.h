// Reading an image's import descriptors, a step of ReadImage (image.h).
#pragma once

#include "image_model.h"
#include "reader.h"

namespace pe {

// Reads the descriptors that the import directory lists, each with its
// DLL's name and its slots, into `img`, whose headers and sections are
// read. Refuses a list or a thunk list without an end, a slot that two
// descriptors fill, and more slots than the file can hold.
void ReadImports(const Reader& r, Image& img);

}  // namespace pe
