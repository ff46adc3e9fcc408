// The PC speaker.
#pragma once

#include <vector>

namespace virn {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds frequency (Hz) for a time; the terminal speaker rings the bell.
  virtual void tone(int frequency, int duration_ms) = 0;
};

// Remembers every tone (headless runs and tests).
class RecordingSpeaker : public Speaker {
 public:
  struct Tone {
    int frequency;
    int duration_ms;
  };
  void tone(int frequency, int duration_ms) override { tones.push_back({frequency, duration_ms}); }
  std::vector<Tone> tones;
};

}  // namespace virn
