#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Host {

/// The shape of an array of little-endian floats in rows, as its header gives it.
struct NpyShape {
    std::int64_t height;
    std::int64_t width;
    std::int64_t nChannels;
};

/// Reads the header of a NumPy array: a dictionary, written as a Python literal, of exactly the keys 'descr',
/// 'fortran_order' and 'shape', describing '<f4' values in C order of the shape (height, width, channels). Any other
/// is refused, in the name of `what`, with a message that names what is wrong.
NpyShape readNpyHeader(std::string_view header, const std::string& what);

}  // namespace Host
