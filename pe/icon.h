// A program's own icon as an icon file, for a launcher that shows the
// program: the first icon group of its resources (RT_GROUP_ICON, by the
// tree's order: the first name or id, its first language) and each image
// (RT_ICON) that the group names by id, found by the walk of
// resource_walk.h, every offset and size checked before it is used.
#pragma once

#include <cstdint>

#include "image_model.h"
#include "reader.h"

namespace pe {

// The most images taken from a group, and the largest icon file made.
constexpr std::uint32_t kMaxIconImages = 256;
constexpr std::uint32_t kMaxIconFile = 0x800000;

// The icon file of the program `img`, read from `file`: the group's
// directory (ICONDIR), an entry for each image with its offset in the file
// in place of its id (ICONDIRENTRY), then the images as they are (PNG ones
// too). Empty for a program without an icon group; FormatError, naming
// what is wrong, for a group or an image that cannot be read, or one past
// the limits.
Bytes ProgramIcon(const Image& img, View file);

}  // namespace pe
