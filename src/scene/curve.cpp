#include "scene/curve.h"

#include <cstring>

namespace Heron {

void Curve::setDimension(int32_t channels)
{
    // Keys hold the old channel count of values; they cannot stay.
    keys.clear();
    dimension = channels;
    result.reset(new float[channels > 0 ? channels : 0]());
}

void Curve::addKey(int32_t time, const float* values)
{
    const int32_t channels = dimension > 0 ? dimension : 0;
    std::unique_ptr<float[]> copy(new float[channels]);
    if (channels > 0)
        std::memcpy(copy.get(), values, sizeof(float) * size_t(channels));
    KeyProbe probe(time, std::move(copy));
    keys.insert(probe);
}

void Curve::updateTimeRange()
{
    const CurveKey* earliest = keys.first();
    const CurveKey* latest = keys.last();
    firstTime = earliest ? earliest->time : 0;
    lastTime = latest ? latest->time : 0;
}

int32_t Curve::mapTime(int32_t time) const
{
    if (time >= firstTime && time <= lastTime)
        return time;
    if (endMode == Clamp)
        return time >= firstTime ? lastTime : firstTime;
    // Wrap. 64-bit, since the differences of two int32 times may not fit.
    const int64_t span = int64_t(lastTime) - firstTime;
    if (span == 0)
        return firstTime; // one key time: the track is constant
    int64_t offset = (int64_t(time) - firstTime) % span;
    // Times before the first key wrap backwards into the range, so the track
    // repeats in both directions.
    if (offset < 0)
        offset += span;
    return int32_t(firstTime + offset);
}

void Curve::copyToResult(const CurveKey& key)
{
    std::memcpy(result.get(), key.values.get(), sizeof(float) * size_t(dimension));
}

const float* Curve::evaluate(int32_t time)
{
    if (keys.empty() || !result)
        return result.get();
    const int32_t t = mapTime(time);
    if (interpolation == Step) {
        copyToResult(*keys.floor(t));
    } else if (interpolation == Linear) {
        const CurveKey* k0 = keys.floor(t);
        const CurveKey* k1 = keys.ceiling(t);
        if (k0->time == k1->time) {
            copyToResult(*k0);
        } else {
            const double span = double(int64_t(k1->time) - k0->time);
            const double after = double(int64_t(t) - k0->time);
            const double before = double(int64_t(k1->time) - t);
            for (int32_t i = 0; i < dimension; ++i)
                result[i] = float(after * k1->values[i] / span + before * k0->values[i] / span);
        }
    }
    return result.get();
}

float Curve::value(int32_t time, int32_t channel)
{
    const float* values = evaluate(time);
    if (!values || channel < 0 || channel >= dimension)
        return 0.0f;
    return values[channel];
}

} // namespace Heron
