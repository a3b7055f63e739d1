// The intro's timeline: the five phases' times, the eighteen pictures and the
// choices each phase makes from the time. The asset generator times the music
// and the curve by the same constants.
#pragma once

#include <cstdint>

namespace Heron {

// The timeline, in milliseconds since the music started. Every phase lasts
// while the time is below its end.
namespace Timeline {

constexpr int32_t FadeEnd = 5000; // the background is white from here on
constexpr int32_t SceneEnd = 10000; // phase A: the scene over the fading background
constexpr int32_t CreditsEnd = 27700; // phase B: the scene under the credit pictures
constexpr int32_t TitleEnd = 28342; // phase C: the title picture
constexpr int32_t PictureRunEnd = 53799; // phase D: the pictures the curve picks
constexpr int32_t ClosingEnd = 58000; // phase E: the closing picture
// Phase B changes its credit picture here, then every CreditPeriod ms.
constexpr int32_t FirstCreditChange = 12000;
constexpr int32_t CreditPeriod = 3000;

// The eighteen pictures, numbered in loading order.
enum Picture : int {
    NoPicture = 0,
    Kolibri = 1,
    Pampa,
    Fast,
    Cred1,
    Cred2,
    Cred3,
    Cred4,
    Bata1,
    Bata2,
    Gay,
    Elite,
    Globo,
    Globo2,
    Tio1,
    Tio2,
    Tio3,
    Titulo,
    Logo,
};
constexpr int PictureCount = 18;
// The credit pictures, blitted in subtract mode over the white frame.
constexpr int FirstCredit = Pampa, LastCredit = Cred4;

// The base name of picture `number` (1 to 18).
const char* pictureName(int number);

// The grey level of phase A's background: rising from 0 at the start by
// 0.0002 per millisecond, 1 (white) from FadeEnd on.
float backgroundLevel(int32_t time);

// The credit picture of phase B at `time`: Pampa up to 11999 ms, then one
// picture per three seconds, Cred4 from 24000 ms to the end of the phase.
Picture creditPicture(int32_t time);

// The picture of phase D for a value of the effects curve: the value
// truncated toward zero names a key; keys without a picture (and values no
// integer can hold) show nothing.
Picture pictureForCurveValue(float value);

} // namespace Timeline

} // namespace Heron
