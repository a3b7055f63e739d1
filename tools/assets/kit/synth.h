// The instruments of the demo's music, synthesized: drums from noise and
// swept sines, the pitched sounds from harmonics. All at 44100 Hz, mono,
// normalised to 90 % of full scale; the same samples on every run.
#pragma once

#include "kit/module_writer.h"

namespace Demo::Synth {

constexpr double Rate = 44100.0;
constexpr double C5 = 261.6255653; // the pitch of the note C-5

ItSample kick();
ItSample clap();
ItSample closedHat();
ItSample openHat();
ItSample shaker();
ItSample bass(); // recorded two octaves down, tuned to play C-5 at C-5
ItSample lead();
ItSample pad(); // looped after a soft attack
ItSample pluck();
ItSample crash();
ItSample riser();

} // namespace Demo::Synth
