#include "platform/dos.h"
int main() { dos_puts("placeholder\r\n"); return 1; }
