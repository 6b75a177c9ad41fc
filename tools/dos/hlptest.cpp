// HLPTEST.COM: the help test program (tools/help/hlptest_run.h) under DOS,
// with its arguments from the command tail in the PSP.
#include "platform/dos.h"
#include "tools/help/hlptest_run.h"

int main() {
    char tail[128];
    dos_command_tail(tail, sizeof tail);
    return hlptest_run(tail);
}
