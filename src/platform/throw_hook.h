#pragma once
// Where the exception being thrown came from. With the hook built in (the CMake option
// TARVELIN_THROW_HOOK, on by default), every throw of the process records, per thread, the
// first return address on its stack that lies in the program's own module, less one so that
// it falls inside the call: for a throw in our code that is the throwing line, for one inside
// a system library the line of ours that called it. The throw then carries on unchanged.

#include <cstdint>

namespace tv {

// The address recorded by the last throw on this thread; 0 when none was recorded (or the hook
// is not built in).
uintptr_t LastThrowAddress();
void ResetLastThrowAddress();
// True when this build records throws.
bool ThrowHookBuiltIn();

}  // namespace tv
