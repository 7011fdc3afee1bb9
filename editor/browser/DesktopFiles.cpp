#include "editor/browser/DesktopFiles.h"

#include "model/SafeFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kv::desktop
{
namespace
{
// Names tried in the trash before giving up: "Deep.kvset", "Deep.2.kvset", ...
constexpr int kMaxTrashNames = 1000;

// How often finished openers are looked for.
constexpr int kReapMs = 500;

// Makes `folder` and any missing folder above it, each readable by its owner
// only (the trash holds what the user threw away).
bool makePrivateFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const juce::File parent = folder.getParentDirectory();
    if (parent == folder || ! makePrivateFolder(parent))
        return false;
    std::error_code error;
    const std::filesystem::path path(folder.getFullPathName().toStdString());
    if (! std::filesystem::create_directory(path, error) && ! folder.isDirectory())
        return false;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 error);
    return folder.isDirectory();
}

juce::String trashName(const juce::File& file, int n)
{
    if (n == 1)
        return file.getFileName();
    return file.getFileNameWithoutExtension() + "." + juce::String(n) + file.getFileExtension();
}

bool isUnreserved(juce::uint8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// The device a path is on, or of its nearest existing folder above it (the
// home trash may not exist yet); -1 when none can be read.
dev_t deviceOf(const juce::File& path)
{
    for (juce::File at = path;; at = at.getParentDirectory())
    {
        struct stat info {};
        if (::stat(at.getFullPathName().toRawUTF8(), &info) == 0)
            return info.st_dev;
        if (at.getParentDirectory() == at)
            return static_cast<dev_t>(-1);
    }
}

// The top folder of the file system holding `file`: the highest folder above
// it still on the same device (its mount point).
juce::File topFolderOf(const juce::File& file, dev_t device)
{
    juce::File top = file.getParentDirectory();
    while (top.getParentDirectory() != top && deviceOf(top.getParentDirectory()) == device)
        top = top.getParentDirectory();
    return top;
}

// A folder of this user's own that is really there: not a link someone put
// in its place.
bool isOwnFolder(const juce::File& folder)
{
    struct stat info {};
    return ::lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::getuid();
}

// The trashes of another file system than the home's, best first, as the
// desktop's file managers use them: "$top/.Trash/$uid" where an administrator
// made a shared .Trash (a real folder with the sticky bit), then
// "$top/.Trash-$uid".
std::vector<juce::File> topTrashesOf(const juce::File& top)
{
    const juce::String uid(static_cast<int>(::getuid()));
    std::vector<juce::File> trashes;
    const juce::File shared = top.getChildFile(".Trash");
    struct stat info {};
    if (::lstat(shared.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode)
        && (info.st_mode & S_ISVTX) != 0)
        trashes.push_back(shared.getChildFile(uid));
    trashes.push_back(top.getChildFile(".Trash-" + uid));
    return trashes;
}

// Moves `file` into the trash at `root` (files/ and info/ inside, made when
// missing), recording its place relative to `top` (the home trash records
// the absolute path: an empty `top`).
bool moveInto(const juce::File& file, const juce::File& root, const juce::File& top)
{
    const juce::File files = root.getChildFile("files");
    const juce::File info = root.getChildFile("info");
    if (! makePrivateFolder(files) || ! makePrivateFolder(info))
        return false;
    // A trash on a shared file system is checked to be this user's own, so
    // nothing is moved into a folder someone else prepared.
    if (top != juce::File() && ! (isOwnFolder(root) && isOwnFolder(files) && isOwnFolder(info)))
        return false;
    removeStaleWrites(info, "*.trashinfo");

    const juce::String record = "[Trash Info]\nPath=" + trashInfoPath(file, top) + "\nDeletionDate="
                                + juce::Time::getCurrentTime().formatted("%Y-%m-%dT%H:%M:%S") + "\n";
    for (int n = 1; n <= kMaxTrashNames; ++n)
    {
        const juce::String name = trashName(file, n);
        const juce::File infoFile = info.getChildFile(name + ".trashinfo");
        // Whoever creates an info file owns that name in the trash.
        const WriteResult created = writeFileAtomically(infoFile, record.toRawUTF8(), record.getNumBytesAsUTF8(),
                                                        WriteMode::createNew);
        if (created == WriteResult::failed)
            return false;
        if (created == WriteResult::taken)
            continue;
        // A file left in files/ without its record still owns the name:
        // renaming over it would destroy it.
        const juce::File target = files.getChildFile(name);
        if (target.exists())
        {
            infoFile.deleteFile();
            continue;
        }
        if (std::rename(file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;
        infoFile.deleteFile();
        return false;
    }
    return false;
}
} // namespace

juce::File trashFolder()
{
    const juce::String dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath(dataHome))
        return juce::File(dataHome).getChildFile("Trash");
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share/Trash");
}

juce::String trashInfoPath(const juce::File& file, const juce::File& top)
{
    static constexpr const char* kHex = "0123456789ABCDEF";
    const juce::String path = top == juce::File() ? file.getFullPathName() : file.getRelativePathFrom(top);
    juce::String encoded;
    for (const char* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = static_cast<juce::uint8>(*p);
        if (isUnreserved(c) || c == '/')
            encoded += static_cast<char>(c);
        else
            encoded << '%' << kHex[c >> 4] << kHex[c & 15];
    }
    return encoded;
}

bool moveToTrash(const juce::File& file)
{
    struct stat info {};
    if (! file.existsAsFile() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    const juce::File home = trashFolder();
    if (deviceOf(home) == info.st_dev)
        return moveInto(file, home, {});
    // A file on another file system (a documents folder on a data drive)
    // cannot be renamed into the home trash; that file system's own trash
    // keeps it where a file manager finds it.
    const juce::File top = topFolderOf(file, info.st_dev);
    for (const juce::File& trash : topTrashesOf(top))
        if (moveInto(file, trash, top))
            return true;
    return false;
}

juce::File findOnPath(const juce::String& name)
{
    juce::StringArray folders;
    folders.addTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", "");
    for (const juce::String& folder : folders)
    {
        // Only absolute entries: a relative one would run whatever lies in the
        // current folder.
        if (! juce::File::isAbsolutePath(folder))
            continue;
        const juce::File candidate = juce::File(folder).getChildFile(name);
        std::error_code error;
        const auto status = std::filesystem::status(candidate.getFullPathName().toStdString(), error);
        if (error || ! std::filesystem::is_regular_file(status))
            continue;
        using std::filesystem::perms;
        if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none)
            return candidate;
    }
    return {};
}

FolderOpener::~FolderOpener()
{
    stopTimer();
    // Asking whether a child still runs reaps it once it has finished; one
    // still running now is left to finish on its own.
    timerCallback();
}

bool FolderOpener::open(const juce::File& folder)
{
    const juce::File opener = findOnPath("xdg-open");
    if (opener == juce::File())
        return false;
    auto child = std::make_unique<juce::ChildProcess>();
    // No output is read: the child writes to /dev/null rather than into a pipe
    // nobody empties.
    if (! child->start(juce::StringArray { opener.getFullPathName(), folder.getFullPathName() }, 0))
        return false;
    children.push_back(std::move(child));
    if (! isTimerRunning())
        startTimer(kReapMs);
    return true;
}

void FolderOpener::timerCallback()
{
    std::erase_if(children, [](const std::unique_ptr<juce::ChildProcess>& child) { return ! child->isRunning(); });
    if (children.empty())
        stopTimer();
}
} // namespace kv::desktop
