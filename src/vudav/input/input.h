// Input: keyboard, pads, mouse, IME and text fields. Built above base/ and
// file/; the window procedure of system/ feeds it the messages it needs
// through the calls here. Empty until the input work arrives.
#pragma once

namespace VuDav {

// Start-up and shut-down of the input area, called by system/. 0.
int InitializeInputSystem();
int TerminateInputSystem();

}  // namespace VuDav
