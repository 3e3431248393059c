// PE32 images read from untrusted bytes. Every offset, RVA, count and size
// is checked against the file before it is used; a file that fails a check
// is refused with a FormatError that names the field or offset. Portable
// C++: no platform header, no platform call.
#pragma once

#include <cstdint>
#include <string_view>

#include "checksum.h"
#include "image_model.h"
#include "reader.h"

namespace pe {

// Reads an image; throws FormatError for anything it cannot trust.
Image ReadImage(View file);
// The file header and the optional header alone, with the same checks:
// no sections and no imports are read (section_table_offset is set).
Image ReadImageHeaders(View file);

// What a file's first bytes make of it, before any of it is trusted: no
// PE file (no MZ header, no PE signature, or headers past its end), a
// 64-bit one (PE32+), or a PE32 one, for ReadImage to check.
enum class Shape { kNotPe, kPe64, kPe32 };
Shape ShapeOf(View file);

// Whether the first bytes of a file that may go on (`head`) already show
// that ReadImage refuses it, as it refuses `head` alone, however it goes
// on: no MZ header, no PE signature, or a file or optional header that
// fails a check. A file that arrives as a stream need be read no further.
bool HeadRefused(View head);

// The header of section `i` of the table at file offset `table`, as it is
// written: nothing is checked but that its bytes are in the file.
Section ReadSectionHeader(const Reader& r, std::uint64_t table, std::uint32_t i);

// Whether the image looks like a packed program, which finds the functions
// it calls at run time: it imports GetProcAddress, few names of each DLL,
// and its entry point's section (or its sections together) hold far less
// file data than memory.
bool MayResolveAtRunTime(const Image& image);

// The name that a DLL's export directory gives itself, in the file's
// bytes; empty when there is none or it cannot be read.
std::string_view ExportName(const Image& image, View file);

}  // namespace pe
