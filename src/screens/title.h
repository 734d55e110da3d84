// The animated title screen of the first pass: 3-D streak text, colour cycling and a drip.
#pragma once

namespace screens {

// Builds "MOLO's", "VORKAT" and "1 9 9 8" from short streaks in random colours, cycles eight
// palette colours for up to 15 seconds, then lets the picture drip for up to 20 seconds. Any key
// ends either phase early; M (either case) also switches the MUSIC option off. Leaves the picture
// on the screen and the default palette.
void TitleScreen();

// The screen coordinate of a point at coordinate v and depth z (towards the viewer) for the view
// centre c and the eye distance d: (c*z - d*v) / (z - d).
float PerspectiveProject(float v, float z, float c, float d);

}  // namespace screens
