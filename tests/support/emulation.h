// Whether the test program runs under a user-mode emulator (qemu), which
// changes what some tests can rely on.
#pragma once

namespace zu::test {

// True when a limit on the address space (RLIMIT_AS) is accepted but not
// applied: qemu leaves it to its own host process, a Linux kernel always
// applies it. Probed once, in a child process.
bool address_limit_ignored();

// True under a user-mode emulator, which can hold a thread back for many
// milliseconds: timing tests then check only what the library promises.
inline bool emulated() { return address_limit_ignored(); }

}  // namespace zu::test
