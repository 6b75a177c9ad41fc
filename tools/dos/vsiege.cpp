// VSIEGE.COM, the stand-in game of the DOS tests (tools/vsiege/standin.h).
#include "platform/dos.h"
#include "tools/vsiege/standin.h"

int main() {
    static char tail[DOS_TAIL_MAX + 2];
    dos_command_tail(tail, sizeof tail);
    return standin_game(tail);
}
