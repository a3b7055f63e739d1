// The demo's pictures and textures, drawn in code. Each function returns the
// picture at the size the demo ships it in; demo.cpp chooses the file format.
#pragma once

#include "kit/image.h"

namespace Demo::Pictures {

// The closing picture: a hummingbird at a flower in the dawn.
Image kolibri(int w, int h);
// The credits: light line art and lettering on black, subtracted from the
// white frame so that they read as dark ink. CreditLayer::Words draws only
// the lettering (the tests measure its contrast against the scene).
enum class CreditLayer { All, Words };
Image pampa(int w, int h, CreditLayer layer = CreditLayer::All);
Image fast(int w, int h, CreditLayer layer = CreditLayer::All);
Image cred1(int w, int h, CreditLayer layer = CreditLayer::All);
Image cred2(int w, int h, CreditLayer layer = CreditLayer::All);
Image cred3(int w, int h, CreditLayer layer = CreditLayer::All);
Image cred4(int w, int h, CreditLayer layer = CreditLayer::All);
// Every picture is drawn for pixels 1.2 times as tall as wide (the frame
// is shown at 4:3), so what is round on screen is an ellipse in the file.
// The animation sets keep everything but the moving part in place, so that
// flipping between their frames reads as motion:
// a heron flying over the water, wings up (frame 1) and down (frame 2).
Image bata(int w, int h, int frame);
Image gay(int w, int h);
Image elite(int w, int h);
// A balloon rising: frame 2 a little higher and further on than frame 1.
Image globo(int w, int h, int frame);
// A figure waving, arm in three positions.
Image tio(int w, int h, int frame);
Image titulo(int w, int h);
Image logo(int w, int h);

// Textures of the 3D scene; the keyed ones mark transparent texels with
// alpha 0.
Image waterTexture(int size);
// The same water with a third of its contrast: the water further off.
Image farWaterTexture(int size);
Image stoneTexture(int w, int h);
Image latticeTexture(int size);
Image leavesTexture(int size);
Image skyEnvironment(int size, bool warm);
Image ribbonTexture(int size);
Image flowersTexture(int size);
Image barkTexture(int w, int h);
Image grassTexture(int size);

} // namespace Demo::Pictures
