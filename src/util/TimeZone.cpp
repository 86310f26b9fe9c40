#include "util/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace qv {

void PinLocalTimeZone()
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}

} // namespace qv
