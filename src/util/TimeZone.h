#pragma once

namespace qv {

// Every local-time conversion makes the C library look at the zone file again unless TZ is
// set; with thousands of task dates per list that costs more than the rest of a load. Call
// once at the start of main, before any thread exists: when TZ is unset it is pinned to the
// system zone file, which gives the same zone.
void PinLocalTimeZone();

} // namespace qv
