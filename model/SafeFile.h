#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reading and writing the program's own files (set files, the settings file,
// the controller's owner file), which other instances of the program share
// and which anyone can replace. Whatever sits behind a name (a FIFO, a
// device, a huge file), a read never blocks and never takes more than its
// cap; whatever another instance writes at the same moment, and wherever a
// crash interrupts a write, the target holds one writer's whole file.

namespace kv
{
// The bytes of `file` when it is a regular file of 1 to `maxBytes` bytes;
// nothing when it is missing, empty, larger, unreadable, or not a regular
// file (a FIFO, a device, a socket or a folder behind the name). The file is
// opened without blocking and checked once it is open, so what is read is
// what was checked, even when the name is replaced meanwhile.
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes);

// The same file as text, decoded as the framework decodes a file's text
// (UTF-8, or UTF-16 with a byte-order mark).
std::optional<juce::String> readTextCapped(const juce::File& file, juce::int64 maxBytes);

// The user's documents or application-data folder (the framework's special
// locations of those names; any other type is passed on). On Linux the
// framework finds them through the desktop's user-dirs.dirs, which it reads
// whole with a blocking open: a FIFO there would hang every caller, a device
// behind it exhaust memory. Here that file is read as readRegularFile reads,
// with the framework's own rules and fallbacks.
juce::File userLocation(juce::File::SpecialLocationType type);

// Makes `folder` and any missing folder above it; true when it is a folder
// afterwards. Unlike the framework's, this holds when another process makes
// the same folders at the same moment.
bool makeFolder(const juce::File& folder);

enum class WriteMode
{
    replace,  // whatever the target holds is replaced
    createNew // the target must not exist yet: claims a new file's name
};

enum class WriteResult
{
    written, // the target holds exactly these bytes (until someone writes it again)
    taken,   // createNew only: a file of that name exists; nothing was written
    failed   // nothing changed: the target holds what it held before
};

// Writes `size` bytes to `target` through a temporary file of this write's
// own: hidden, beside the target (so the last step is one rename on the same
// file system), named for this process, and synced before it takes the
// target's name. Two writers never share a temporary file, so each is told
// the truth about its own write; a crash leaves the target whole and at worst
// a hidden temporary file, which removeStaleWrites clears later. With
// createNew the name is claimed in the same step that puts the bytes there,
// so of two writers of one new name exactly one is written and the other
// hears taken. Any thread; blocks on the disk.
WriteResult writeFileAtomically(const juce::File& target, const void* data, size_t size, WriteMode mode);

// Whether `fileName` is exactly that of one of those temporary files:
// ".<target>.korvane-write-<pid>-<random hex>.tmp" and nothing else.
bool isTemporaryWriteName(const juce::String& fileName);

// Deletes, directly in `folder`, the temporary files this program's writes of
// the files named by `targets` (a wildcard such as "*.kvset") left when their
// process died (and any older than a few minutes), and the files of exactly a
// shape in `legacyShapes` (the temporary names earlier versions wrote) once
// they are a minute old. In a shape, '*' stands for one or more characters
// and '#' for the 1 to 8 lower-case hexadecimal digits of a random 32-bit
// number. Every other file is the user's or another program's and is never
// touched, whatever its name resembles; a write still under way in another
// instance is left alone. For the start of a program or instance.
void removeStaleWrites(const juce::File& folder, const juce::String& targets,
                       const juce::StringArray& legacyShapes = {});
} // namespace kv
