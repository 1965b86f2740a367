#pragma once

// The system's sound devices for the program's life: received sound (Listen,
// Duplex) plays through them and Speak takes the microphone from them.
// Made after the Qt application object and gone before it, since the
// devices run on that application's machinery.

class CLiveSound {
public:
    CLiveSound();
    ~CLiveSound();
    CLiveSound(const CLiveSound&) = delete;
    CLiveSound& operator=(const CLiveSound&) = delete;
};
