// Output of one terminfo capability (sgr0, setaf ...) to standard output, with
// its parameter when arg >= 0. Does nothing when the terminal lacks it.
#pragma once
void put_capability(const char* name, int arg = -1);
