// The 3D world of the intro's first 27.7 seconds: water, reeds and a small
// pavilion at dawn, a chrome ball with its moons, a wire jewel, ribbons, a
// tree, and a heron flying over it all, with the camera's flight.
#pragma once

#include "scene_writer.h"

namespace Demo {

// Texture pictures the scene names, by base name (written by demo.cpp).
struct SceneTextures {
    static constexpr const char* Water = "water";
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

constexpr int SceneFrameRate = 30;
constexpr int SceneFrames = 870; // 29 s, past the end of the scene's phases

SceneFile demoScene();

} // namespace Demo
