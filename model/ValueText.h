#pragma once

#include "model/Params.h"

namespace kv
{
// The text of a parameter's plain (not normalised) value. The long form is what
// the host and the editor show; the compact form fits the controller's small
// displays and drops units such as " Hz". Any value, even a non-finite one,
// gives some text. Any thread; allocates only the returned text.
juce::String formatValue(const ParamInfo& info, float value, bool compact);
} // namespace kv
