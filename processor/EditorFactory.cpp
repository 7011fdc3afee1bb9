#include "processor/EditorFactory.h"

#include <atomic>

namespace kv
{
namespace
{
// Hosts may create processors on several threads at once.
std::atomic<EditorFactory> factory { nullptr };
} // namespace

void installEditorFactory(EditorFactory f) noexcept
{
    factory.store(f);
}

EditorFactory installedEditorFactory() noexcept
{
    return factory.load();
}
} // namespace kv
