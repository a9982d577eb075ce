// What every fuzz target shares: a quiet log and the build-type switch.
#pragma once

namespace zu::fuzz {

// Lines are still formatted by the library's print function, then dropped,
// so the fuzzer exercises the whole log path without flooding stderr.
void quiet_log();

// Makes is_ap_load_type("user") answer 1 (release) or 0.
void set_release_build(bool release);

}  // namespace zu::fuzz
