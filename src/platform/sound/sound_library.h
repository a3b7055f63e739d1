// The sound library's operations, as the intro calls them: version, init,
// start, load, play, stop, free. Tracker modules are decoded by libopenmpt;
// the output is an SDL2 audio device, a silent device that advances in real
// time, or (with the recording backend of platform/sound/sound.h) no device at
// all, the program pulling the mix itself. Calls come from one thread; the
// mixing runs on the output's own thread.
//
// Results follow the library's convention: 0 means failure, anything else
// success (for MusicLoad, the module's handle).
#pragma once

#include <cstdint>

// The version this layer implements, 0.8, packed as the library packs it
// (0x80000).
uint32_t BASS_GetVersion();

// Opens the output. `device`: -1 the system's default output, -2 a silent
// output that mixes and discards in real time (for machines without sound),
// 0 and up the n-th output device that SDL lists. `rate`: mixing rate in Hz,
// 8000 to 192000; the output is 16-bit stereo. `flags` has no bits in use;
// `window` may be any value (the mixer does not tie itself to a window).
// Returns 0 when already initialised or when the device cannot be had.
int BASS_Init(int device, uint32_t rate, uint32_t flags, void* window);

// Starts (or resumes) the output. 0 when not initialised.
int BASS_Start();

// Loads a module. `fromMemory` 0: `file` is a file name, read from `offset`,
// `length` bytes (0: to the end). `fromMemory` non-zero: `file` points at a
// memory block whose module starts `offset` bytes in and is `length` bytes
// long. Flag 1: ramp volume changes (soft, click-free note starts and ends);
// without it volume changes apply at once. Returns the module's handle, or 0
// when not initialised, when the data cannot be read or is not a module.
uint32_t BASS_MusicLoad(int fromMemory, const void* file, uint32_t offset, uint32_t length, uint32_t flags);

// Plays a loaded module. `position`: the order to start at in the low 16 bits,
// the row in the high 16 bits. Flag 4: loop, starting over at the end of the
// module; without it the module plays once and then falls silent. `reset`
// non-zero starts from `position` with fresh channels; 0 resumes where
// BASS_ChannelStop stopped it (`position` is then not used). When the output
// is running the call returns once the output has asked for the first buffer
// holding the module, so a clock started right after it starts with the sound
// heard. Returns 0 for an unknown handle, a position outside the module, or an
// output that does not ask for data within two seconds.
int BASS_MusicPlayEx(uint32_t handle, uint32_t position, int flags, int reset);

// Stops a playing module (it stays loaded). 0 for an unknown handle.
int BASS_ChannelStop(uint32_t handle);

// Stops and unloads a module. 0 for an unknown handle.
int BASS_MusicFree(uint32_t handle);

// Pauses the output; BASS_Start resumes it. 0 when not initialised.
int BASS_Stop();

// Closes the output and unloads every module still loaded. 0 when not
// initialised (which is harmless, e.g. after a failed BASS_Init).
int BASS_Free();
