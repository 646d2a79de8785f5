// A terminal's echo turned off for as long as an EchoOff lives, so that a PIN or a password
// typed on it is not seen; on anything other than a terminal it does nothing.
#pragma once

#include <termios.h>

namespace common {

class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Whether the echo was on a terminal and is off now.
  bool Active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace common
