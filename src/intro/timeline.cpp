// The timeline's choices: picture names, the background's fade, the credit
// of the moment and the picture a curve value names.
#include "intro/timeline.h"

namespace Heron {

namespace Timeline {

namespace {

const char* const pictureNames[PictureCount] = {
    "kolibri", "pampa", "fast",  "cred1",  "cred2", "cred3", "cred4", "bata1",  "bata2",
    "gay",     "elite", "globo", "globo2", "tio1",  "tio2",  "tio3",  "titulo", "logo",
};

} // namespace

const char* pictureName(int number) { return number >= 1 && number <= PictureCount ? pictureNames[number - 1] : ""; }

float backgroundLevel(int32_t time)
{
    // The product is taken in double precision and stored as a float.
    return time < FadeEnd ? float(time * 0.0002) : 1.0f;
}

Picture creditPicture(int32_t time)
{
    if (time < FirstCreditChange)
        return Pampa;
    if (time < FirstCreditChange + CreditPeriod)
        return Fast;
    if (time < FirstCreditChange + 2 * CreditPeriod)
        return Cred1;
    if (time < FirstCreditChange + 3 * CreditPeriod)
        return Cred2;
    if (time < FirstCreditChange + 4 * CreditPeriod)
        return Cred3;
    return Cred4;
}

Picture pictureForCurveValue(float value)
{
    // Outside this range the truncation has no int32 result; no key lies there.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return NoPicture;
    switch (int32_t(value)) {
    case 0: return Bata1;
    case 1: return Bata2;
    case 10: return Gay;
    case 20: return Elite;
    case 30: return Globo;
    case 31: return Globo2;
    case 40: return Tio1;
    case 41: return Tio2;
    case 50: return Tio3;
    case 60: return Titulo;
    default: return NoPicture;
    }
}

} // namespace Timeline

} // namespace Heron
