/*
 * Replaces one file with another by a single filesystem rename.
 */
#include "model/ReplaceFile.h"

#include <filesystem>
#include <system_error>

namespace kv
{
bool replaceFile(const juce::File& source, const juce::File& target)
{
    // With this argument, a failed rename sets a code instead of throwing.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(source.getFullPathName().toStdString()),
                            std::filesystem::path(target.getFullPathName().toStdString()), error);
    return ! error;
}
} // namespace kv
