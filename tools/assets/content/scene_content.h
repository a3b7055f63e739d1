// The 3D world of the intro's first 27.7 seconds: water, reeds and a small
// pavilion at dawn, a chrome ball with its moons, a wire jewel, a wire ball,
// ribbons, a tree, and a heron flying over it all, with the camera's shots.
#pragma once

#include "kit/image.h"
#include "kit/scene_writer.h"

namespace Demo {

// Texture pictures the scene names, by base name (written by demo.cpp).
struct SceneTextures {
    static constexpr const char* Water = "water";
    static constexpr const char* WaterFar = "waterfar";
    static constexpr const char* Stone = "stone";
    static constexpr const char* Lattice = "lattice";
    static constexpr const char* Leaves = "leaves";
    static constexpr const char* Sky = "sky";
    static constexpr const char* SkyWarm = "skywarm";
    static constexpr const char* Ribbon = "ribbon";
    static constexpr const char* Lily = "lily";
    static constexpr const char* Bark = "bark";
    static constexpr const char* Grass = "grass";
};

// The frame is the truncated time x rate / 1000, so the rate sets how evenly
// the motion steps on a display: 250 frames a second is one frame per 4 ms,
// a whole number of frames per frame of a 25 or 50 fps display and steps of
// 4, 4, 4, 4, 4, 5 frames at 60 fps, where 120 or 240 give steps of 2, 1, 3
// or 4, 3, 5 (the clock's milliseconds are rounded). About 4.5 MB of tracks.
constexpr int SceneFrameRate = 250;
constexpr int SceneFrames = 7000; // 28 s, past the end of the scene's phases

// The camera's shots in order, each from its start to the next one's (the
// last runs past the end of the scene's phases).
struct CameraShot {
    const char* name;
    float from, to; // seconds
};
std::vector<CameraShot> cameraShots();

// The colour that water far away averages to: the haze at the horizon.
Col waterHaze();

SceneFile demoScene();

} // namespace Demo
