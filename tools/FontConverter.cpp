// Build-time converter: reads X11 bitmap fonts (gzip'd PCF files) and writes a
// C++ source file with the glyph tables of the controller displays, so the
// program carries its fonts and never reads a font file at run time.
//
//   korvane_fontconv OUTPUT.cpp NAME=FILE[:ascii] ...
//
// Every NAME becomes a `const kv::oled::OledFont NAME` in namespace kv::oled.
// A font takes the Latin-1 code points 32..126 and 160..255, or 32..126 with
// ":ascii". Each glyph is cut to the box of its lit pixels, which is the box
// the display fonts' text widths are measured with.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kTypeProperties = 1 << 0;
constexpr int kTypeMetrics = 1 << 2;
constexpr int kTypeBitmaps = 1 << 3;
constexpr int kTypeEncodings = 1 << 5;

constexpr int kFormatByteMsbFirst = 1 << 2;
constexpr int kFormatBitMsbFirst = 1 << 3;
constexpr int kFormatCompressedMetrics = 0x100;

struct Glyph
{
    int code = 0;
    int advance = 0;
    int width = 0; // the lit pixels' box
    int height = 0;
    int xOffset = 0; // left edge of the box from the pen position
    int yOffset = 0; // bottom edge of the box above the baseline (negative below)
    std::vector<uint8_t> rows; // MSB-first, (width + 7) / 8 bytes per row
};

struct Font
{
    juce::String name;
    juce::String source;
    std::vector<Glyph> glyphs;
};

// A cursor over one PCF table whose byte order its format word sets.
class Reader
{
public:
    Reader(const juce::MemoryBlock& data, size_t start) : bytes(data), pos(start) {}

    bool ok() const { return good; }
    void seek(size_t p) { pos = p; }
    size_t position() const { return pos; }
    void setBigEndian(bool b) { bigEndian = b; }

    uint8_t u8()
    {
        if (pos >= bytes.getSize())
        {
            good = false;
            return 0;
        }
        return static_cast<const uint8_t*>(bytes.getData())[pos++];
    }

    int32_t i32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t b = u8();
            v = bigEndian ? (v << 8) | b : v | (b << (8 * i));
        }
        return (int32_t) v;
    }

    int16_t i16()
    {
        uint32_t v = 0;
        for (int i = 0; i < 2; ++i)
        {
            const uint32_t b = u8();
            v = bigEndian ? (v << 8) | b : v | (b << (8 * i));
        }
        return (int16_t) v;
    }

    // The format word, always little-endian; it sets the order of the rest.
    int32_t format()
    {
        bigEndian = false;
        const int32_t f = i32();
        bigEndian = (f & kFormatByteMsbFirst) != 0;
        return f;
    }

private:
    const juce::MemoryBlock& bytes;
    size_t pos;
    bool bigEndian = false;
    bool good = true;
};

struct Table
{
    int type = 0;
    size_t offset = 0;
};

struct Metrics
{
    int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
};

bool fail(const juce::String& message)
{
    std::fprintf(stderr, "korvane_fontconv: %s\n", message.toRawUTF8());
    return false;
}

bool readGzip(const juce::File& file, juce::MemoryBlock& out)
{
    auto in = file.createInputStream();
    if (in == nullptr)
        return fail("cannot open " + file.getFullPathName());
    juce::GZIPDecompressorInputStream gz(in.get(), false, juce::GZIPDecompressorInputStream::gzipFormat);
    gz.readIntoMemoryBlock(out);
    return out.getSize() > 0 || fail("cannot decompress " + file.getFullPathName());
}

bool isWanted(int code, bool asciiOnly)
{
    return (code >= 32 && code <= 126) || (! asciiOnly && code >= 160 && code <= 255);
}

bool convert(const juce::File& file, bool asciiOnly, Font& font)
{
    juce::MemoryBlock data;
    if (! readGzip(file, data))
        return false;

    Reader header(data, 0);
    if (header.u8() != 1 || header.u8() != 'f' || header.u8() != 'c' || header.u8() != 'p')
        return fail(file.getFileName() + " is not a PCF font");
    const int tableCount = header.i32();
    std::vector<Table> tables;
    for (int i = 0; i < tableCount && header.ok(); ++i)
    {
        Table t;
        t.type = header.i32();
        header.i32(); // format, repeated at the table's start
        header.i32(); // size
        t.offset = (size_t) header.i32();
        tables.push_back(t);
    }
    auto find = [&](int type) -> const Table*
    {
        for (const auto& t : tables)
            if (t.type == type)
                return &t;
        return nullptr;
    };
    const Table* metricsTable = find(kTypeMetrics);
    const Table* bitmapTable = find(kTypeBitmaps);
    const Table* encodingTable = find(kTypeEncodings);
    if (metricsTable == nullptr || bitmapTable == nullptr || encodingTable == nullptr || find(kTypeProperties) == nullptr)
        return fail(file.getFileName() + " lacks a PCF table");

    // Metrics
    Reader r(data, metricsTable->offset);
    std::vector<Metrics> metrics;
    {
        const int32_t f = r.format();
        const bool compressed = (f & kFormatCompressedMetrics) != 0;
        const int count = compressed ? r.i16() : r.i32();
        for (int i = 0; i < count && r.ok(); ++i)
        {
            Metrics m;
            if (compressed)
            {
                m.left = r.u8() - 0x80;
                m.right = r.u8() - 0x80;
                m.advance = r.u8() - 0x80;
                m.ascent = r.u8() - 0x80;
                m.descent = r.u8() - 0x80;
            }
            else
            {
                m.left = r.i16();
                m.right = r.i16();
                m.advance = r.i16();
                m.ascent = r.i16();
                m.descent = r.i16();
                r.i16(); // attributes
            }
            metrics.push_back(m);
        }
    }

    // Bitmaps
    Reader b(data, bitmapTable->offset);
    const int32_t bitmapFormat = b.format();
    const int glyphCount = b.i32();
    std::vector<int32_t> offsets;
    for (int i = 0; i < glyphCount && b.ok(); ++i)
        offsets.push_back(b.i32());
    int32_t sizes[4];
    for (auto& s : sizes)
        s = b.i32();
    const size_t bitsStart = b.position();
    const int pad = 1 << (bitmapFormat & 3);
    const int unit = 1 << ((bitmapFormat >> 4) & 3);
    const bool msbBits = (bitmapFormat & kFormatBitMsbFirst) != 0;
    const bool msbBytes = (bitmapFormat & kFormatByteMsbFirst) != 0;
    if (! b.ok() || glyphCount != (int) metrics.size())
        return fail(file.getFileName() + ": damaged bitmap table");
    const uint8_t* bits = static_cast<const uint8_t*>(data.getData());
    const size_t bitsEnd = bitsStart + (size_t) sizes[bitmapFormat & 3];
    if (bitsEnd > data.getSize())
        return fail(file.getFileName() + ": bitmap data past the end");

    auto pixel = [&](int glyph, int stride, int row, int col) -> bool
    {
        size_t index = (size_t) (row * stride + col / 8);
        // Where the byte order differs from the bit order, bytes are swapped within each scan unit.
        if (msbBits != msbBytes && unit > 1)
            index = index - index % (size_t) unit + (size_t) unit - 1 - index % (size_t) unit;
        const size_t at = bitsStart + (size_t) offsets[(size_t) glyph] + index;
        if (at >= bitsEnd)
            return false;
        const int bit = col % 8;
        return ((bits[at] >> (msbBits ? 7 - bit : bit)) & 1) != 0;
    };

    // Encodings
    Reader e(data, encodingTable->offset);
    e.format();
    const int minByte2 = e.i16();
    const int maxByte2 = e.i16();
    const int minByte1 = e.i16();
    e.i16(); // last row
    e.i16(); // default char
    // In a two-byte font the first row of the table holds the code points below 256.
    if (! e.ok() || minByte1 != 0)
        return fail(file.getFileName() + ": no code points below 256");
    std::vector<int> glyphOfCode(256, -1);
    for (int byte2 = minByte2; byte2 <= maxByte2; ++byte2)
    {
        const int index = (uint16_t) e.i16();
        if (byte2 < 256 && index != 0xFFFF && index < glyphCount)
            glyphOfCode[(size_t) byte2] = index;
    }
    if (! e.ok())
        return fail(file.getFileName() + ": damaged encoding table");

    for (int code = 0; code < 256; ++code)
    {
        if (! isWanted(code, asciiOnly) || glyphOfCode[(size_t) code] < 0)
            continue;
        const int g = glyphOfCode[(size_t) code];
        const Metrics& m = metrics[(size_t) g];
        const int w = m.right - m.left;
        const int h = m.ascent + m.descent;
        const int stride = ((w + 8 * pad - 1) / (8 * pad)) * pad;

        int minRow = h, maxRow = -1, minCol = w, maxCol = -1;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col)
                if (pixel(g, stride, row, col))
                {
                    minRow = std::min(minRow, row);
                    maxRow = std::max(maxRow, row);
                    minCol = std::min(minCol, col);
                    maxCol = std::max(maxCol, col);
                }

        Glyph glyph;
        glyph.code = code;
        glyph.advance = m.advance;
        if (maxRow >= 0)
        {
            glyph.width = maxCol - minCol + 1;
            glyph.height = maxRow - minRow + 1;
            glyph.xOffset = m.left + minCol;
            glyph.yOffset = m.ascent - 1 - maxRow;
            const int rowBytes = (glyph.width + 7) / 8;
            for (int row = minRow; row <= maxRow; ++row)
                for (int byte = 0; byte < rowBytes; ++byte)
                {
                    uint8_t v = 0;
                    for (int bit = 0; bit < 8; ++bit)
                    {
                        const int col = minCol + byte * 8 + bit;
                        if (col <= maxCol && pixel(g, stride, row, col))
                            v = (uint8_t) (v | (0x80 >> bit));
                    }
                    glyph.rows.push_back(v);
                }
        }
        font.glyphs.push_back(std::move(glyph));
    }
    return ! font.glyphs.empty() || fail(file.getFileName() + ": no glyphs in range");
}

juce::String hexBytes(const std::vector<uint8_t>& bytes)
{
    juce::String out;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        out << "0x" << juce::String::toHexString((int) bytes[i]).paddedLeft('0', 2) << ",";
        out << ((i % 16 == 15) ? "\n    " : " ");
    }
    return out;
}

juce::String emit(const std::vector<Font>& fonts)
{
    juce::String out;
    out << "// Generated by korvane_fontconv from the X11 bitmap fonts named below. Do not edit.\n\n"
        << "#include \"controller/display/OledFont.h\"\n\nnamespace kv::oled\n{\nnamespace\n{\n";
    for (size_t f = 0; f < fonts.size(); ++f)
    {
        const Font& font = fonts[f];
        std::vector<uint8_t> bits;
        juce::String glyphs, index;
        std::vector<int> indexOfCode(256, -1);
        for (size_t g = 0; g < font.glyphs.size(); ++g)
        {
            const Glyph& glyph = font.glyphs[g];
            indexOfCode[(size_t) glyph.code] = (int) g;
            glyphs << "    { " << glyph.code << ", " << glyph.advance << ", " << glyph.width << ", " << glyph.height
                   << ", " << glyph.xOffset << ", " << glyph.yOffset << ", " << (int) bits.size() << " },\n";
            bits.insert(bits.end(), glyph.rows.begin(), glyph.rows.end());
        }
        for (int code = 0; code < 256; ++code)
            index << indexOfCode[(size_t) code] << ((code % 16 == 15) ? ",\n    " : ", ");
        if (bits.empty())
            bits.push_back(0);

        const juce::String n(f);
        out << "// " << font.name << " from " << font.source << "\n"
            << "const uint8_t kBits" << n << "[] = {\n    " << hexBytes(bits).trimEnd() << "\n};\n"
            << "const OledGlyph kGlyphs" << n << "[] = {\n" << glyphs << "};\n"
            << "const int16_t kIndex" << n << "[256] = {\n    " << index.trimEnd() << "\n};\n\n";
    }
    out << "} // namespace\n\n";
    for (size_t f = 0; f < fonts.size(); ++f)
    {
        const juce::String n(f);
        out << "const OledFont " << fonts[f].name << " { \"" << fonts[f].name << "\", kGlyphs" << n << ", "
            << (int) fonts[f].glyphs.size() << ", kBits" << n << ", kIndex" << n << " };\n";
    }
    out << "} // namespace kv::oled\n";
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: korvane_fontconv OUTPUT.cpp NAME=FILE[:ascii] ...\n");
        return 2;
    }
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg = juce::CharPointer_UTF8(argv[i]);
        Font font;
        font.name = arg.upToFirstOccurrenceOf("=", false, false);
        juce::String path = arg.fromFirstOccurrenceOf("=", false, false);
        const bool asciiOnly = path.endsWith(":ascii");
        if (asciiOnly)
            path = path.dropLastCharacters(6);
        if (font.name.isEmpty() || path.isEmpty())
        {
            fail("bad font argument " + arg);
            return 2;
        }
        const juce::File file(path);
        font.source = file.getFileName() + (asciiOnly ? " (ASCII)" : "");
        if (! convert(file, asciiOnly, font))
            return 1;
        fonts.push_back(std::move(font));
    }

    const juce::File output { juce::String(juce::CharPointer_UTF8(argv[1])) };
    output.getParentDirectory().createDirectory();
    const juce::String text = emit(fonts);
    // Rewrite only on change, so an unchanged table does not rebuild its users.
    if (output.existsAsFile() && output.loadFileAsString() == text)
        return 0;
    if (! output.replaceWithText(text, false, false, "\n"))
    {
        fail("cannot write " + output.getFullPathName());
        return 1;
    }
    return 0;
}
