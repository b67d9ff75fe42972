// The factor from stored km/h to the speed unit of the settings, read once per draw.
#pragma once

double SpeedFromKmhFactor();
