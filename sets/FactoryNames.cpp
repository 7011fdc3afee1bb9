#include "sets/FactorySets.h"

namespace kv::factory
{
// Sixteen names per style, in style order. Distinct, plain ASCII, 4 to 16
// characters: the browser and the displays show them whole.
const char* const kNames[kNumStyles * kSetsPerStyle] = {
    // Peak Time
    "Main Stage", "Strobe Hall", "Warehouse Nine", "Lift Off", "Hands Up", "Big Room", "Floodlight", "Last Train",
    "Peak Hour", "Tunnel Vision", "Crowd Surge", "High Voltage", "Blackout", "Laser Grid", "Afterburner",
    "Full Throttle",
    // Hypnotic
    "Deep Orbit", "Spiral", "Loop Trance", "Monolith", "Drift State", "Circadian", "Mantra", "Slow Rotation",
    "Hypnagogia", "Inner Echo", "Tidal Lock", "Pendulum", "Dream Engine", "Half Light", "Fog Bank", "Endless Hall",
    // Industrial
    "Steel Press", "Rust Belt", "Foundry", "Hammer Mill", "Iron Lung", "Piston", "Scrap Yard", "Blast Door",
    "Rivet Gun", "Concrete Cut", "Furnace", "Conveyor", "Grinder", "Sheet Metal", "Overload", "Power Plant",
    // Acid
    "Squelch", "Acid Rain", "Resonator", "Bubble Line", "Lime Drop", "Etched", "Corrosive", "Acid Bath",
    "Rubber Band", "Filter Sweep", "Yellow Smile", "Slide Rule", "Sour Mash", "Litmus", "Wobble Glass", "Caustic",
    // Dub
    "Echo Chamber", "Deep Water", "Basement Dub", "Tape Space", "Long Shadow", "Spring Tank", "Mist", "Low Tide",
    "Haze Dub", "Fathom", "Smoke Signal", "Soft Focus", "Far Shore", "Reverb Pool", "Night Bus", "Undertow",
    // Detroit
    "Motor City", "Belle Isle", "Eight Mile", "Jefferson Ave", "Soul Machine", "Night Drive", "Future Past",
    "Strings Attached", "Woodward", "Hi Tech Soul", "Skyway", "Chroma", "Galaxy Ride", "Cass Corridor",
    "Riverfront", "Renaissance",
    // Minimal
    "Microdot", "Click Track", "Sparse", "Tiny Room", "Pinpoint", "Dry Cell", "Small Hours", "Thin Line",
    "Pulse Width", "Needle", "Grain", "Zero Point", "Subtract", "White Space", "Tick Tock", "Fine Print",
    // Electro
    "Robot Funk", "Breakdance", "Cyber Drive", "Zapper", "Bodypop", "Vocoder", "Moon Base", "Drum Computer",
    "Hot Wire", "Circuit", "Pop Lock", "Space Age", "Data Stream", "Neon Grid", "Electric Gym", "Radar Lock",
};
} // namespace kv::factory
