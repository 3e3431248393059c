// What an image's data directories point at, a step of ReadImage
// (image.h): where an RVA's data stands in the file, the directories that
// must lie there, and the import descriptors with their slots.
#pragma once

#include <cstdint>

#include "image_model.h"
#include "reader.h"

namespace pe {

// Where an RVA stands in the file: the offset, and the end of the data that
// the same section (or the headers) holds there.
struct FileSpan {
  std::uint64_t offset;
  std::uint64_t limit;
};
// Throws FormatError ("RVA 0x... (what) lies in no section") unless `size`
// bytes at `rva` are file data of one section or of the headers.
FileSpan RvaToFile(const Image& image, std::uint32_t rva, std::uint32_t size, const What& what);
// Copies the `n` bytes at `rva` into `out` where they are such file data,
// as the readers of running_image.h read an image: false where they are not.
bool CopyFileData(const Image& image, View file, std::uint32_t rva, std::uint8_t* out, std::uint32_t n);

// Refuses a certificate table outside the file, a bound-import directory
// outside file data and a relocation directory outside the sections. One
// that lies in the zeros a section is filled with in memory is noted in
// `img.notes`: nothing that binding writes stands there, and binding moves
// no relocated address.
void CheckDirectories(const Reader& r, Image& img);

// Reads the descriptors that the import directory lists, each with its
// DLL's name and its slots, into `img`, whose headers and sections are
// read. Refuses a list or a thunk list without an end, a slot that two
// descriptors fill, and more slots than the file can hold.
void ReadImports(const Reader& r, Image& img);

}  // namespace pe
