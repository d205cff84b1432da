#pragma once

namespace platform {

// While catching, SIGINT (Ctrl+C) and SIGTERM only set the flag that interrupted() reads,
// so that a batch can stop before its next rename instead of in the middle of one.
void catchInterrupt(bool on);
bool interrupted();
// Ends the program as the signal caught earlier (the first one) would have ended it.
[[noreturn]] void endByInterrupt();

// Makes a write to a pipe whose reader went away (| head -1) fail with EPIPE instead of
// ending the program.
void ignoreClosedPipes();

} // namespace platform
