#pragma once

#include <array>

namespace umbrascope::engine {

// The engine's fixed tuning. Times are engine milliseconds, angles radians.
namespace tuning {
inline constexpr int nfreqMin = 3;             // lowest noise frequency
inline constexpr int nfreqMax = 6;             // highest noise frequency
inline constexpr double nspeed = 0.0008;       // noise phase speed per ms
inline constexpr double maskThreshold = 0.5;   // kept with the others; nothing reads it
inline constexpr double softAmount = 0.25;     // low-detail weight where the noise mask is full
inline constexpr double dipAmount = 0.6;       // extra low-detail weight mid-morph
inline constexpr double calmAmount = 0.4;      // noise reduction mid-morph
inline constexpr double driftDuration = 6000;  // one free-strand drift leg
inline constexpr double spinRate = 0.0001;     // free-strand rotation per ms
inline constexpr double waveK = 7;             // ripple waves around the outline
inline constexpr double waveSpeed = 0.0022;    // ripple phase speed per ms
}  // namespace tuning

// Hold and morph never collapse, even when the settings ask for 0 seconds.
inline constexpr double kHoldFloorMs = 200;
inline constexpr double kMorphFloorMs = 100;
// Longer gaps between steps (sleep, a blocked main thread) count as this much.
inline constexpr double kMaxStepMs = 100;
// Real time between periodic saves of the playback position.
inline constexpr double kSaveIntervalMs = 1000;
// A jump this far into a morph counts the morph as completed.
inline constexpr double kJumpCompletesMorphMs = 60;

}  // namespace umbrascope::engine
