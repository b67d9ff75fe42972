// What a G-sensor sample is worth, decided once for every reader of samples: the G-sensor curve,
// the text and workbook exports.
//
// A sample is x, y, z in units of 1/scale G. The .h264 family stores x, y and z without a scale
// (nScale 0); its recorders write the same bytes the AVI family does, whose reader gives them scale
// 16. So a sample of scale 0 that carries values counts at scale 16. A sample of scale 0 without
// values is the AVI family's empty block: no sample.
#pragma once

#include "RecRecords.h"

inline constexpr int kUnscaledSensorScale = 16;

// The scale to read the sample at; 0 when it is no sample.
inline int SensorScale(const _tagSensorInfo& s)
{
    if (s.nScale != 0) return s.nScale;
    return (s.nX != 0 || s.nY != 0 || s.nZ != 0) ? kUnscaledSensorScale : 0;
}
