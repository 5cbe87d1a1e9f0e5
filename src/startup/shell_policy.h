// Who may have the sysop's shell. The platform runs a shell only when it is
// told it may; the rule for when lies here, above it, with the session.
#pragma once

namespace qw {

// The environment variable with which the sysop allows the shell in
// sessions that a BBS started.
inline constexpr const char* kShellAllowedVariable = "QUIPWALL_SHELL";

// Whether the shell hot key may run a shell. Always in a session the sysop
// started by hand, with no drop file. In one started with a drop file only
// when `allowed_value` (the variable's value, nullptr when unset) is exactly
// "1": even a drop file that says port 0 may come from a BBS that runs a
// remote caller on a pseudo-terminal (network nodes written as COM0:), and
// that terminal, the door's controlling one, would hand the caller a shell
// on the BBS machine.
bool shell_allowed(bool drop_file_named, const char* allowed_value);

}  // namespace qw
