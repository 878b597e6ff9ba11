// Draw-state steps the front end's own draws use, without the comparison
// the public setters make: the subtract emulation switches to white and
// mode (3, 255) and back whatever the stored values are.
#pragma once

namespace VuDav {

int SetBlendModeDirect(int blendMode, int blendParam);
int SetDrawBrightnessDirect(int red, int green, int blue);

}  // namespace VuDav
