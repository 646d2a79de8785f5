// Reading a new PIN for `pin set`: asked twice on the terminal with the echo off, or one line of
// standard input (--pin-stdin) for scripts. A PIN never comes from the command line, where
// other users and the shell's history would see it.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace ferrow::admin {

// The PIN typed, for the caller to wipe (PinWipe, pins.h) once it is hashed; throws AdminError (bad
// usage) when there is no terminal to ask on without
// --pin-stdin, and fails when no PIN was given or the two differ.
std::string ReadNewPin(std::istream& in, std::ostream& prompts, bool from_stdin);

}  // namespace ferrow::admin
