// The routines every program supplies to the key wait. A program with nothing
// to add keeps the empty defaults.
#pragma once

namespace virn {

class KeyHooks {
 public:
  virtual ~KeyHooks() = default;
  virtual void function_key(int /*code*/) {}  // Alt-F1 .. Alt-F10 (-104 .. -113)
  virtual void periodic() {}
  virtual void idle() {}
};

}  // namespace virn
