#pragma once

#include <cstddef>
#include <string>

namespace kv::test
{
// Why libpng cannot read these bytes as a whole PNG (its own words, for
// example "IDAT: CRC error", or "the file ends early"); empty when it reads
// every chunk and row. Ask before handing a file from disk to the
// framework's PNG decoder: on a damaged file that one does not fail, it
// crashes (its error handler returns into a frame that is gone).
std::string pngReadFault(const void* data, size_t size);
} // namespace kv::test
