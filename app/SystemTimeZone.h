#pragma once

// Names the system's time zone in TZ, when TZ is not set, before anything
// reads the time. With TZ unset the C library looks at /etc/localtime again
// (a stat of the file) for every local time it converts, which a long list of
// timestamps pays for each value; with TZ set it reads the zone once.
// Call first thing in main, before the application object exists.
void nameSystemTimeZone();
