#include "model/ReplaceFile.h"

#include <gtest/gtest.h>

namespace kv
{
namespace
{
TEST(ReplaceFile, ReplacesInOneStepAndKeepsTheTargetOnFailure)
{
    const juce::TemporaryFile folderHolder;
    const juce::File folder = folderHolder.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File target = folder.getChildFile("set.kvset");
    const juce::File temp = folder.getChildFile("set.kvset.tmp");

    ASSERT_TRUE(target.replaceWithText("old"));
    ASSERT_TRUE(temp.replaceWithText("new"));
    EXPECT_TRUE(replaceFile(temp, target));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_FALSE(temp.exists());

    // A source that is gone fails and leaves the target as it was.
    EXPECT_FALSE(replaceFile(temp, target));
    EXPECT_EQ(target.loadFileAsString(), "new");

    // A target that is a non-empty folder cannot be replaced; the source stays.
    const juce::File busy = folder.getChildFile("busy");
    ASSERT_TRUE(busy.getChildFile("inside").create());
    ASSERT_TRUE(temp.replaceWithText("again"));
    EXPECT_FALSE(replaceFile(temp, busy));
    EXPECT_TRUE(temp.existsAsFile());
    EXPECT_TRUE(busy.getChildFile("inside").existsAsFile());
    folder.deleteRecursively();
}
} // namespace
} // namespace kv
