#include "model/SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv
{
namespace
{
// ".<target name>.korvane-write-<pid>-<random>.tmp": hidden, never ending in
// the target's extension (so no scan for "*.kvset" lists it), and carrying
// the writer's process id, so a later start can tell a dead writer's leftover
// from a write in progress.
const char* const kTempMarker = ".korvane-write-";
const char* const kTempSuffix = ".tmp";

// A temporary file whose writer has died is left this long before it goes
// (a process id seen from another container may belong to a live writer
// there, and a write lasts milliseconds); one whose writer seems alive, this
// long (the id may have been reused by another process since).
constexpr juce::int64 kDeadWriterGraceMs = 1000;
constexpr juce::int64 kAnyWriterStaleMs = 10 * 60 * 1000;
// Earlier versions' temporary names carry no process id.
constexpr juce::int64 kLegacyStaleMs = 60 * 1000;

constexpr size_t kReadChunk = 64 * 1024;
// A desktop's user-dirs.dirs holds a dozen short lines.
constexpr juce::int64 kMaxUserDirsBytes = 64 * 1024;
constexpr int kTempNameTries = 8;

class Descriptor
{
public:
    explicit Descriptor(int d) noexcept : fd(d) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    void reset(int d) noexcept
    {
        close();
        fd = d;
    }
    bool isOpen() const noexcept { return fd >= 0; }
    int get() const noexcept { return fd; }

    // False when closing reported an error (a write that never reached the disk).
    bool close() noexcept
    {
        if (fd < 0)
            return true;
        const bool ok = ::close(fd) == 0;
        fd = -1;
        return ok;
    }

private:
    int fd;
};

const char* pathOf(const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

bool writeAll(int fd, const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

juce::String randomHex()
{
    std::random_device device;
    const uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
    return juce::String::toHexString(static_cast<juce::int64>(value));
}

// Creates this write's temporary file, exclusively: an existing file of that
// name (never expected) is never written into.
juce::File createTemporary(const juce::File& target, Descriptor& out)
{
    const juce::File folder = target.getParentDirectory();
    for (int attempt = 0; attempt < kTempNameTries; ++attempt)
    {
        const juce::File temp = folder.getChildFile("." + target.getFileName() + kTempMarker
                                                    + juce::String(static_cast<int>(::getpid())) + "-"
                                                    + randomHex() + kTempSuffix);
        const int fd = ::open(pathOf(temp), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            out.reset(fd);
            return temp;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Puts `temp` at `target` only while nothing has that name. A hard link fails
// when the name exists, in the same step that would fill it; a file system
// without hard links gets the name claimed by an exclusive create, then
// filled by a rename (for that moment it holds an empty file).
WriteResult linkAsNew(const juce::File& temp, const juce::File& target)
{
    if (::link(pathOf(temp), pathOf(target)) == 0)
    {
        ::unlink(pathOf(temp));
        return WriteResult::written;
    }
    if (errno == EEXIST)
    {
        ::unlink(pathOf(temp));
        return WriteResult::taken;
    }
    Descriptor claim(::open(pathOf(target), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (! claim.isOpen())
    {
        const bool exists = errno == EEXIST;
        ::unlink(pathOf(temp));
        return exists ? WriteResult::taken : WriteResult::failed;
    }
    claim.close();
    if (::rename(pathOf(temp), pathOf(target)) == 0)
        return WriteResult::written;
    ::unlink(pathOf(target));
    ::unlink(pathOf(temp));
    return WriteResult::failed;
}

// The parts of a temporary file's name: what it was written for and by which
// process. Only the exact shape createTemporary makes counts: a user's
// ".notes.korvane-write-draft.tmp" is not one, and its "writer" must never
// be guessed from it.
struct TemporaryName
{
    juce::String target;
    int writer = 0;
};

bool allOf(const juce::String& text, const char* characters, int minLength, int maxLength)
{
    return text.length() >= minLength && text.length() <= maxLength && text.containsOnly(characters);
}

std::optional<TemporaryName> parseTemporaryName(const juce::String& fileName)
{
    if (! fileName.startsWithChar('.') || ! fileName.endsWith(kTempSuffix))
        return std::nullopt;
    const juce::String middle = fileName.substring(1, fileName.length() - juce::String(kTempSuffix).length());
    const int marker = middle.lastIndexOf(kTempMarker);
    if (marker <= 0)
        return std::nullopt;
    const juce::String rest = middle.substring(marker + juce::String(kTempMarker).length());
    const juce::String pid = rest.upToFirstOccurrenceOf("-", false, false);
    const juce::String random = rest.fromFirstOccurrenceOf("-", false, false);
    // A process id is a positive int without leading zeros; the random part
    // is a 64-bit number in lower-case hex (juce::String::toHexString).
    if (! allOf(pid, "0123456789", 1, 10) || pid.startsWithChar('0') || pid.getLargeIntValue() > INT32_MAX
        || ! allOf(random, "0123456789abcdef", 1, 16))
        return std::nullopt;
    return TemporaryName { middle.substring(0, marker), pid.getIntValue() };
}

// Whether `name` is exactly of `shape`: '*' one or more characters, '#' the
// 1 to 8 lower-case hex digits that juce::String::toHexString makes of a
// random int, every other character itself.
bool matchesShape(juce::String::CharPointerType name, juce::String::CharPointerType shape)
{
    if (shape.isEmpty())
        return name.isEmpty();
    const juce::juce_wchar c = *shape;
    if (c == '*' || c == '#')
    {
        const int most = c == '*' ? std::numeric_limits<int>::max() : 8;
        auto rest = shape;
        ++rest;
        for (int taken = 1; taken <= most && ! name.isEmpty(); ++taken)
        {
            const juce::juce_wchar here = *name;
            if (c == '#' && ! ((here >= '0' && here <= '9') || (here >= 'a' && here <= 'f')))
                return false;
            ++name;
            if (matchesShape(name, rest))
                return true;
        }
        return false;
    }
    if (name.isEmpty() || *name != c)
        return false;
    ++name;
    ++shape;
    return matchesShape(name, shape);
}

bool processAlive(int pid)
{
    // EPERM: it exists, under another user.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}
} // namespace

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, juce::int64 maxBytes)
{
    if (file.getFullPathName().isEmpty() || maxBytes <= 0)
        return std::nullopt;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a
    // writer for ever. The checks come after the open, on what was opened.
    Descriptor in(::open(pathOf(file), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (! in.isOpen())
        return std::nullopt;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || ! S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maxBytes)
        return std::nullopt;

    // Read in chunks up to one byte past the cap: a file that grows while it
    // is read is refused rather than read without end.
    juce::MemoryBlock data;
    size_t total = 0;
    const auto limit = static_cast<size_t>(maxBytes) + 1;
    while (total < limit)
    {
        const size_t want = std::min(kReadChunk, limit - total);
        data.ensureSize(total + want);
        const ssize_t n = ::read(in.get(), static_cast<char*>(data.getData()) + total, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    if (total == 0 || total > static_cast<size_t>(maxBytes))
        return std::nullopt;
    data.setSize(total);
    return data;
}

std::optional<juce::String> readTextCapped(const juce::File& file, juce::int64 maxBytes)
{
    const auto data = readRegularFile(file, maxBytes);
    if (! data)
        return std::nullopt;
    return juce::String::createStringFromData(data->getData(), static_cast<int>(data->getSize()));
}

juce::File userLocation(juce::File::SpecialLocationType type)
{
#if JUCE_LINUX || JUCE_BSD
    const char* key = nullptr;
    const char* fallback = nullptr;
    if (type == juce::File::userDocumentsDirectory)
    {
        key = "XDG_DOCUMENTS_DIR";
        fallback = "~/Documents";
    }
    else if (type == juce::File::userApplicationDataDirectory)
    {
        key = "XDG_CONFIG_HOME";
        fallback = "~/.config";
    }
    else
        return juce::File::getSpecialLocation(type);

    // As the framework reads it: the first line naming the key whose folder
    // exists, with $HOME replaced and the quotes taken off.
    if (const auto text = readTextCapped(juce::File("~/.config/user-dirs.dirs"), kMaxUserDirsBytes))
        for (const juce::String& line : juce::StringArray::fromLines(*text))
        {
            const juce::String entry = line.trimStart();
            if (! entry.startsWith(key))
                continue;
            const juce::String path = entry.replace("$HOME", juce::File("~").getFullPathName())
                                          .fromFirstOccurrenceOf("=", false, false)
                                          .trim()
                                          .unquoted();
            if (juce::File::isAbsolutePath(path) && juce::File(path).isDirectory())
                return juce::File(path);
        }
    return juce::File(fallback);
#else
    return juce::File::getSpecialLocation(type);
#endif
}

bool makeFolder(const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.getFullPathName().toStdString()), error);
    return folder.isDirectory();
}

WriteResult writeFileAtomically(const juce::File& target, const void* data, size_t size, WriteMode mode)
{
    if (target.getFullPathName().isEmpty())
        return WriteResult::failed;
    if (mode == WriteMode::createNew && target.exists())
        return WriteResult::taken;

    Descriptor out(-1);
    const juce::File temp = createTemporary(target, out);
    if (! out.isOpen())
        return WriteResult::failed;
    // Synced before it takes the target's name, so even a power cut leaves
    // the old file or the whole new one.
    const bool written = writeAll(out.get(), data, size) && ::fsync(out.get()) == 0;
    if (! out.close() || ! written)
    {
        ::unlink(pathOf(temp));
        return WriteResult::failed;
    }

    if (mode == WriteMode::createNew)
        return linkAsNew(temp, target);
    if (::rename(pathOf(temp), pathOf(target)) == 0)
        return WriteResult::written;
    ::unlink(pathOf(temp));
    return WriteResult::failed;
}

bool isTemporaryWriteName(const juce::String& fileName)
{
    return parseTemporaryName(fileName).has_value();
}

void removeStaleWrites(const juce::File& folder, const juce::String& targets, const juce::StringArray& legacyShapes)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;
    const juce::int64 now = juce::Time::currentTimeMillis();
    const int self = static_cast<int>(::getpid());
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*",
                                                        juce::File::FollowSymlinks::no))
    {
        const juce::String name = file.getFileName();
        const juce::int64 age = now - file.getLastModificationTime().toMilliseconds();
        bool stale = false;
        if (const auto temporary = parseTemporaryName(name);
            temporary && temporary->target.matchesWildcard(targets, false))
        {
            const bool writerGone = temporary->writer != self && ! processAlive(temporary->writer);
            stale = (writerGone && age > kDeadWriterGraceMs) || age > kAnyWriterStaleMs;
        }
        else
        {
            for (const juce::String& shape : legacyShapes)
                stale = stale || (matchesShape(name.getCharPointer(), shape.getCharPointer()) && age > kLegacyStaleMs);
        }
        if (stale)
            file.deleteFile();
    }
}
} // namespace kv
