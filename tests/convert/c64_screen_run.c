/* Runs a C64 screen program under sim65 as BASIC's RUN would: its bytes
   from the file PROGRAM at $0801, then a call of the address its SYS names
   (SYS, given by the test from the file's BASIC line). sim65 has no KERNAL, so
   the two entries the program calls are stood in for here: GETIN ($FFE4)
   writes out the memory the program has set up the first time, as the
   screen it shows while it waits, and gives a key the second time; CHROUT
   ($FFD2) keeps the character it is given. Back from the program, what it
   left for BASIC follows. The program itself runs unchanged.

   Written to stdout: the screen ($0400, 1000 bytes), colour RAM ($D800,
   1000), the charset's place ($3800, 2048), $D016, $D018, $D020-$D023 and
   the keyboard buffer's count $C6 as GETIN first saw them; then, after the
   return, $D016, $D018, $D020, $D021, the number of GETIN calls and the
   character given to CHROUT. Exit 0 unless the file could not be read. */
#include <fcntl.h>
#include <unistd.h>

#define PEEK(a) (*(volatile unsigned char*)(a))
#define POKE(a, v) (*(volatile unsigned char*)(a) = (v))

static unsigned char calls;
static unsigned char printed;

static void put(unsigned address, unsigned count)
{
    write(1, (const void*)address, count);
}

static unsigned char getin(void)
{
    if (++calls == 1) {
        put(0x0400, 1000);
        put(0xD800, 1000);
        put(0x3800, 2048);
        put(0xD016, 1);
        put(0xD018, 1);
        put(0xD020, 4);
        put(0xC6, 1);
        return 0;
    }
    return 'K';
}

static void chrout(unsigned char c)
{
    printed = c;
}

static void jumpTo(unsigned at, void* target)
{
    POKE(at, 0x4C);
    POKE(at + 1, (unsigned)target & 0xFF);
    POKE(at + 2, (unsigned)target >> 8);
}

int main(void)
{
    unsigned char loadAddress[2];
    int fd = open(PROGRAM, O_RDONLY);
    if (fd < 0 || read(fd, loadAddress, 2) != 2 || read(fd, (void*)0x0801, 0x3000) <= 0)
        return 1;
    close(fd);

    /* As BASIC leaves them: upper case charset, light blue on blue, keys typed. */
    POKE(0xD016, 0xC8);
    POKE(0xD018, 0x15);
    POKE(0xD020, 0xFE);
    POKE(0xD021, 0xF6);
    POKE(0xD022, 0xF1);
    POKE(0xD023, 0xF2);
    POKE(0xC6, 3);
    jumpTo(0xFFE4, getin);
    jumpTo(0xFFD2, chrout);

    ((void (*)(void))SYS)();

    put(0xD016, 1);
    put(0xD018, 1);
    put(0xD020, 2);
    write(1, &calls, 1);
    write(1, &printed, 1);
    return 0;
}
