#include "platform/mathutil.h"

#include <cmath>

int32_t cosTable[361];
int32_t sinTable[361];

void buildTrigTables()
{
    for (int i = 0; i <= 360; ++i)
    {
        const double radians = i * 3.14159 / 180.0;
        cosTable[i] = int32_t(std::cos(radians) * 1024.0);
        sinTable[i] = int32_t(std::sin(radians) * 1024.0);
    }
}
