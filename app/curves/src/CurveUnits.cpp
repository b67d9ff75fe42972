#include "CurveUnits.h"

#include "Setting.h"

// Unit codes 2 and 3 divide km/h by these factors; any other code returns 1.
double SpeedFromKmhFactor()
{
    switch (CSetting::GetInstance()->GetSpeedUnit()) {
    case 2: return 1.0 / 1.609;
    case 3: return 1.0 / 1.852;
    default: return 1.0;
    }
}
