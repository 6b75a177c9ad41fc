// A session: reaching the other computer and the hand-off of the line to the game.
//
// session_start asks how to connect, programs the configured COM channel,
// reaches the other computer (the modem dialogue: its commands and the wait
// for the connect response; or the direct link's meeting on a null-modem
// cable) and hands the live line to the game; once a call
// has connected it always ends with the line hung up (break, then DTR
// dropped). It is the serial driver's only user.
#pragma once
#include <stdint.h>

enum SessionMode : int16_t {
    MODE_DIAL = 0,
    MODE_AUTO_ANSWER = 1,
    MODE_MANUAL_ANSWER = 2,
    MODE_DIRECT = 3,  // a null-modem cable: no modem, the two launchers meet
};

// 1 when a game ran and the line was hung up afterwards, else 0.
int16_t session_start();

// Queue every byte of text for the modem, throwing away what arrives
// meanwhile; 0 at the first byte the driver refused, else 1.
int16_t com_puts(const char* text);
// Wait n seconds of 19 ticks each.
void wait_seconds(int16_t n);

// The parts of session_start that the tests reach on their own.
struct ChannelText {
    int16_t channel;
    int16_t base;
    int16_t irq;
};
// "COM2  port 2F8  IRQ 3" as channel, base and IRQ (see session.cpp).
ChannelText parse_channel(const char* text);
// The decimal value of text: leading blanks and tabs, a sign, digits; 0 without digits.
int32_t parse_decimal(const char* text);
// The modem dialogue's (modem_link.cpp):
// The dial command: dial text and number joined, cut before the number's "[name]".
void build_dial_command(char* command, uint16_t size, const char* dial, const char* number);
// The game's command tail for base, IRQ and the handshaking and mission texts.
void build_game_tail(char* tail, uint16_t size, int16_t base, int16_t irq, const char* handshake,
                     const char* mission);
// One step of the connect matcher: the new number of bytes of `response`
// matched after byte c, wherever in the stream the response begins.
uint16_t connect_match_step(const char* response, uint16_t matched, uint8_t c);
