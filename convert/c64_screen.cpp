#include "convert/c64_screen.h"

#include <stdexcept>
#include <string>

namespace tilvero::convert {
namespace {

constexpr int kColumns = 40, kRows = 25, kCells = kColumns * kRows;
constexpr int kQuarter = kCells / 4;  // one pass of X copies four quarters of 250 cells
constexpr int kCharsetBytes = 8 * kGlyphCount;

constexpr std::uint16_t kBasicStart = 0x0801;
constexpr std::uint16_t kScreenRam = 0x0400;
constexpr std::uint16_t kColourRam = 0xD800;
// In bank 0 above the program and clear of $1000-$1FFF, where the VIC-II
// sees the character ROM; the usual place of a charset under BASIC.
constexpr std::uint16_t kCharsetAt = 0x3800;

// The VIC-II's registers and the KERNAL's entries the program uses.
constexpr std::uint16_t kD016 = 0xD016, kD018 = 0xD018, kD020 = 0xD020, kD021 = 0xD021, kD022 = 0xD022,
                        kD023 = 0xD023;
constexpr std::uint8_t kKeysWaiting = 0xC6;  // NDX, the keyboard buffer's count
constexpr std::uint16_t kGetin = 0xFFE4, kChrout = 0xFFD2;

// Screen at $0400 (bits 4..7 = 1), charset at $3800 (bits 1..3 = 7).
constexpr std::uint8_t kD018Value = (kScreenRam / 0x400) << 4 | (kCharsetAt / 0x800) << 1;
// 40 columns, no fine scroll; bit 4 makes cells of colour 8..15 multicolour.
constexpr std::uint8_t kD016HiRes = 0x08, kD016Multicolour = 0x18;

enum Opcode : std::uint8_t {
    LDA_IMM = 0xA9, LDA_ABS = 0xAD, LDA_ABSX = 0xBD, LDX_IMM = 0xA2, STA_ABS = 0x8D, STA_ABSX = 0x9D,
    STA_ZP = 0x85, CMP_IMM = 0xC9, INX = 0xE8, DEX = 0xCA, BNE = 0xD0, BEQ = 0xF0, PHA = 0x48, PLA = 0x68,
    JSR = 0x20, JMP = 0x4C,
};

// Instructions appended at their address; branches go back to a label.
class Code {
public:
    Code(Bytes& out, std::uint16_t origin) : out_(out), start_(out.size()), origin_(origin) {}
    std::uint16_t here() const { return static_cast<std::uint16_t>(origin_ + (out_.size() - start_)); }
    void implied(Opcode op) { out_.push_back(op); }
    void immediate(Opcode op, std::uint8_t value) { out_.insert(out_.end(), {op, value}); }
    void zeroPage(Opcode op, std::uint8_t address) { out_.insert(out_.end(), {op, address}); }
    void absolute(Opcode op, std::uint16_t address)
    {
        out_.insert(out_.end(), {op, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)});
    }
    void branch(Opcode op, std::uint16_t label)
    {
        const int offset = label - (here() + 2);
        if (offset < -128 || offset > 127)
            throw std::logic_error("a branch out of reach");
        out_.insert(out_.end(), {op, static_cast<std::uint8_t>(offset)});
    }

private:
    Bytes& out_;
    std::size_t start_;
    std::uint16_t origin_;
};

struct Registers {
    std::uint8_t d016, border, background, multicolour1, multicolour2;
};

// The machine code from `entry`, its data (charset, screen codes, colours)
// at `data`. The listing, as an assembler would take it:
void emitProgram(Code& c, std::uint16_t data, const Registers& r)
{
    const std::uint16_t charset = data, codes = data + kCharsetBytes, colours = codes + kCells;

    // BASIC's own screen comes back after the key: keep what it had.
    c.absolute(LDA_ABS, kD018);                     //         lda $D018
    c.implied(PHA);                                 //         pha
    c.absolute(LDA_ABS, kD016);                     //         lda $D016
    c.implied(PHA);                                 //         pha
    c.absolute(LDA_ABS, kD020);                     //         lda $D020
    c.implied(PHA);                                 //         pha
    c.absolute(LDA_ABS, kD021);                     //         lda $D021
    c.implied(PHA);                                 //         pha

    // The 256 glyphs, a page each pass of X.
    c.immediate(LDX_IMM, 0);                        //         ldx #0
    const std::uint16_t glyphs = c.here();
    for (int page = 0; page < kCharsetBytes / 256; ++page) {
        const int at = 256 * page;
        c.absolute(LDA_ABSX, charset + at);         // glyphs: lda charset+at,x    ; at: 0, $100 .. $700
        c.absolute(STA_ABSX, kCharsetAt + at);      //         sta $3800+at,x
    }
    c.implied(INX);                                 //         inx
    c.branch(BNE, glyphs);                          //         bne glyphs

    // Codes and colours, X from 250 down to 1 in each quarter of the screen.
    c.immediate(LDX_IMM, kQuarter);                 //         ldx #250
    const std::uint16_t cells = c.here();
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int at = kQuarter * quarter - 1;
        c.absolute(LDA_ABSX, codes + at);           // cells:  lda codes+at,x      ; at: -1, 249, 499, 749
        c.absolute(STA_ABSX, kScreenRam + at);      //         sta $0400+at,x
    }
    for (int quarter = 0; quarter < 4; ++quarter) {
        const int at = kQuarter * quarter - 1;
        c.absolute(LDA_ABSX, colours + at);         //         lda colours+at,x
        c.absolute(STA_ABSX, kColourRam + at);      //         sta $D800+at,x
    }
    c.implied(DEX);                                 //         dex
    c.branch(BNE, cells);                           //         bne cells

    // The VIC-II's view of it, only now that everything is in place.
    c.immediate(LDA_IMM, kD018Value);               //         lda #$1E
    c.absolute(STA_ABS, kD018);                     //         sta $D018
    c.immediate(LDA_IMM, r.d016);                   //         lda #$08 (hi-res) or #$18 (multicolour)
    c.absolute(STA_ABS, kD016);                     //         sta $D016
    c.immediate(LDA_IMM, r.border);                 //         lda #border
    c.absolute(STA_ABS, kD020);                     //         sta $D020
    c.immediate(LDA_IMM, r.background);             //         lda #background
    c.absolute(STA_ABS, kD021);                     //         sta $D021
    c.immediate(LDA_IMM, r.multicolour1);           //         lda #multicolour1
    c.absolute(STA_ABS, kD022);                     //         sta $D022
    c.immediate(LDA_IMM, r.multicolour2);           //         lda #multicolour2
    c.absolute(STA_ABS, kD023);                     //         sta $D023

    // Shown until a key is pressed; keys pressed while it loaded do not count.
    c.immediate(LDA_IMM, 0);                        //         lda #0
    c.zeroPage(STA_ZP, kKeysWaiting);               //         sta $C6
    const std::uint16_t wait = c.here();
    c.absolute(JSR, kGetin);                        // wait:   jsr $FFE4
    c.immediate(CMP_IMM, 0);                        //         cmp #0
    c.branch(BEQ, wait);                            //         beq wait

    c.implied(PLA);                                 //         pla
    c.absolute(STA_ABS, kD021);                     //         sta $D021
    c.implied(PLA);                                 //         pla
    c.absolute(STA_ABS, kD020);                     //         sta $D020
    c.implied(PLA);                                 //         pla
    c.absolute(STA_ABS, kD016);                     //         sta $D016
    c.implied(PLA);                                 //         pla
    c.absolute(STA_ABS, kD018);                     //         sta $D018
    // A clear screen under BASIC's READY; CHROUT's RTS ends the SYS.
    c.immediate(LDA_IMM, 147);                      //         lda #147
    c.absolute(JMP, kChrout);                       //         jmp $FFD2
}

std::size_t programBytes()
{
    Bytes scratch;
    Code c(scratch, 0);
    emitProgram(c, 0, {});
    return scratch.size();
}

void putWord(Bytes& out, std::uint16_t word)
{
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

// "10 SYS<entry>": the next line's address, the line number, the SYS token
// and the address in digits, the line's end, then a next line of 0, the
// program's end. The code follows it at `entry`.
std::uint16_t putBasicLine(Bytes& out)
{
    constexpr std::size_t kDigits = 4;  // the entry is in 1000..9999
    constexpr std::uint16_t kLineEnd = kBasicStart + 2 + 2 + 1 + kDigits + 1;
    constexpr std::uint16_t kEntry = kLineEnd + 2;
    putWord(out, kLineEnd);
    putWord(out, 10);
    out.push_back(0x9E);  // SYS
    for (char digit : std::to_string(kEntry))
        out.push_back(static_cast<std::uint8_t>(digit));
    out.push_back(0);
    putWord(out, 0);
    return kEntry;
}

}  // namespace

Bytes writeC64ScreenProgram(const Screen& screen)
{
    if (screen.columns != kColumns || screen.rows != kRows)
        throw ConvertError("a C64 screen program shows 40x25 cells, not " + std::to_string(screen.columns) + "x" +
                           std::to_string(screen.rows));
    if (screen.codes.size() != std::size_t{kCells} || screen.colours.size() != std::size_t{kCells})
        throw ConvertError("the screen has " + std::to_string(screen.codes.size()) + " codes and " +
                           std::to_string(screen.colours.size()) + " colours, not one each for 40x25 cells");

    Bytes out;
    out.reserve(2 + 16 + 256 + kCharsetBytes + 2 * kCells);
    putWord(out, kBasicStart);
    const std::uint16_t entry = putBasicLine(out);
    const auto nibble = [](std::uint8_t colour) { return static_cast<std::uint8_t>(colour & 15); };
    const Registers registers{screen.c64Multicolour ? kD016Multicolour : kD016HiRes, nibble(screen.c64Border),
                              nibble(screen.c64Shared[0]), nibble(screen.c64Shared[1]), nibble(screen.c64Shared[2])};
    Code code(out, entry);
    emitProgram(code, static_cast<std::uint16_t>(entry + programBytes()), registers);

    out.insert(out.end(), screen.charset.begin(), screen.charset.end());
    out.insert(out.end(), screen.codes.begin(), screen.codes.end());
    for (std::uint8_t colour : screen.colours)
        out.push_back(nibble(colour));
    return out;
}

}  // namespace tilvero::convert
