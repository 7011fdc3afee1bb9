#include "editor/WindowScale.h"

#include "model/ReadNumber.h"

#include <algorithm>
#include <cmath>

namespace kv::window
{
namespace
{
// Room left around a fitted window for its frame, title bar and the
// desktop's panels.
constexpr int kFitMarginX = 40;
constexpr int kFitMarginY = 90;
} // namespace

double scaleFor(juce::StringRef setting, std::optional<juce::Rectangle<int>> userArea)
{
    double s = readLeadingDouble(setting);
    // The reader turns "nan" and "inf" into non-finite numbers; like any text
    // that is not a usable scale they mean "fit", never a window of 0 x 0.
    if (! std::isfinite(s))
        s = 0.0;
    if (s <= 0.0)
    {
        s = 1.0;
        if (userArea.has_value())
            s = std::min({ (userArea->getWidth() - kFitMarginX) / double(kCanvasWidth),
                           (userArea->getHeight() - kFitMarginY) / double(kCanvasHeight), 1.0 });
    }
    return std::clamp(s, kMinScale, kMaxScale);
}

juce::Point<int> sizeFor(double scale)
{
    return { juce::roundToInt(kCanvasWidth * scale), juce::roundToInt(kCanvasHeight * scale) };
}

juce::String settingFor(int width)
{
    return juce::String(width / double(kCanvasWidth), 3);
}

juce::AffineTransform canvasTransform(int width, int height)
{
    const float k = std::min(width / float(kCanvasWidth), height / float(kCanvasHeight));
    return juce::AffineTransform::scale(k).translated((width - kCanvasWidth * k) / 2.0f,
                                                      (height - kCanvasHeight * k) / 2.0f);
}
} // namespace kv::window
