#pragma once

namespace kv
{
// Keeps libjack from printing, at every look at the audio devices, the lines
// that only mean that no JACK server runs; the program says that once, in a
// line of its own. Every other message of libjack is printed as libjack
// prints it. For the standalone application only (the handler is the
// process's), on the message thread before the first look at the devices;
// does nothing where the JACK library is not installed, or off Linux.
void quietMissingJackServer();
} // namespace kv
