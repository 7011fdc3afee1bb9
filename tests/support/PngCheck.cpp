#include "PngCheck.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kv::test
{
namespace
{
// Kept apart from C++ objects: libpng leaves a failed read by longjmp.
struct Source
{
    const unsigned char* data;
    size_t size;
    size_t at;
    char fault[256];
};

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    Source* source = static_cast<Source*>(png_get_error_ptr(png));
    std::snprintf(source->fault, sizeof source->fault, "%s", message);
    png_longjmp(png, 1);
}

// The framework ignores warnings too (a damaged ancillary chunk is skipped).
void onWarning(png_structp, png_const_charp) {}

void readFromSource(png_structp png, png_bytep out, png_size_t length)
{
    Source* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}
} // namespace

std::string pngReadFault(const void* data, size_t size)
{
    Source source { static_cast<const unsigned char*>(data), size, 0, {} };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    if (png == nullptr)
        return "libpng could not start";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "libpng could not start";
    }
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_set_read_fn(png, &source, readFromSource);
        // Every chunk up to IEND and every row, as the framework reads them.
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return source.fault;
}
} // namespace kv::test
